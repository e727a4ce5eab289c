// The floor that the idle benchmark holds Pelmiro against: the least a Qt Widgets program with a
// window and a tray icon costs on this machine. A window as large as Pelmiro's with one line of
// text and one button (so that fonts and styles are loaded as in any real window), a tray icon
// drawn in memory, and nothing else: no settings, no threads of its own, no timers.
#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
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
  return QApplication::exec();
}
