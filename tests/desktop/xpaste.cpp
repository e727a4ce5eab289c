// Prints the text held by the X display's clipboard, or by its primary selection (what a mouse
// selection offers), in UTF-8:
//   xpaste [--primary]
#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QT_LOGGING_RULES", "default.warning=false");  // no word on a missing runtime folder
  QGuiApplication app(argc, argv);
  const bool primary = argc == 2 && std::strcmp(argv[1], "--primary") == 0;
  if (argc > 2 || (argc == 2 && !primary)) {
    std::fprintf(stderr, "usage: xpaste [--primary]\n");
    return 2;
  }
  const QByteArray text = QGuiApplication::clipboard()
                              ->text(primary ? QClipboard::Selection : QClipboard::Clipboard)
                              .toUtf8();
  return std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout) ==
                 static_cast<std::size_t>(text.size())
             ? 0
             : 1;
}
