// Writes a PNG of the X display's screen, or of one window's client area:
//   xshot OUTPUT.png [WINDOW-ID]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QT_LOGGING_RULES", "default.warning=false");  // no word on a missing runtime folder
  QGuiApplication app(argc, argv);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: xshot OUTPUT.png [WINDOW-ID]\n");
    return 2;
  }
  WId window = 0;  // the whole screen
  if (argc == 3) {
    try {
      window = static_cast<WId>(std::stoull(argv[2], nullptr, 0));
    } catch (const std::exception&) {
      std::fprintf(stderr, "xshot: not a window id: %s\n", argv[2]);
      return 2;
    }
  }
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window);
  return !shot.isNull() && shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
