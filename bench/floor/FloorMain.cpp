// The floor that the idle benchmark holds Pelmiro against: the least a Qt Widgets program with a
// window and a tray icon costs on this machine. A window as large as Pelmiro's with one line of
// text and one button (so that fonts and styles are loaded as in any real window), a tray icon
// drawn in memory, and nothing else: no settings, no timers.
//
// With --tick it also keeps a thread that wakes once a second and does nothing, waiting as
// Pelmiro's address monitor waits: what any program that must look once a second pays at least.
// On some machines (virtual ones in particular) the wake-up alone costs more than the work done.
#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

void TickForEver() {
  std::mutex mutex;
  std::condition_variable never;
  for (;;) {
    std::unique_lock lock(mutex);
    never.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::seconds(1),
                     [] { return false; });
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool tick = argc > 1 && std::strcmp(argv[1], "--tick") == 0;
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(true);

  QWidget window;
  window.setWindowTitle(QStringLiteral("Pelmiro floor"));
  window.setFixedSize(465, 401);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Nothing but a window and a tray icon."), &window));
  layout->addWidget(new QPushButton(QStringLiteral("Button"), &window));

  QPixmap picture(16, 16);
  picture.fill(QColor(0x30, 0x60, 0xa0));
  QSystemTrayIcon tray{QIcon(picture)};
  tray.setToolTip(QStringLiteral("Pelmiro floor"));
  tray.show();

  window.show();
  if (tick) std::thread(TickForEver).detach();
  return QApplication::exec();
}
