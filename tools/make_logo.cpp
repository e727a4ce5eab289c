// Draws the logo of the status list (237 x 60, 24-bit) and writes it as a PNG; with a scale, the
// same drawing at that many times the size, for scaled screens (2: 474 x 120).
//   g++ -std=c++20 -fPIC tools/make_logo.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/make_logo
//   QT_QPA_PLATFORM=offscreen /tmp/make_logo src/ui/resources/logo.png
//   QT_QPA_PLATFORM=offscreen /tmp/make_logo src/ui/resources/logo@2x.png 2
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int scale = argc == 3 ? std::atoi(argv[2]) : 1;
  if ((argc != 2 && argc != 3) || scale < 1) {
    std::fprintf(stderr, "usage: make_logo OUTPUT.png [SCALE]\n");
    return 2;
  }
  QImage image(237 * scale, 60 * scale, QImage::Format_RGB888);
  image.fill(Qt::white);

  // The wordmark: the name, and under it the tag spread to the name's width, left edges aligned.
  QFont word("DejaVu Sans");
  word.setPixelSize(30);
  word.setBold(true);
  word.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
  const QString name = "Qinsor";
  const QPointF name_at(63, 36);
  const QRectF name_ink = QFontMetricsF(word).tightBoundingRect(name).translated(name_at);

  QFont tag("DejaVu Sans");
  tag.setPixelSize(10);
  const QString tag_text = "DYNAMIC DNS";
  const qreal plain = QFontMetricsF(tag).tightBoundingRect(tag_text).width();
  // The spacing follows every letter, but the last letter's does not count for the ink.
  tag.setLetterSpacing(QFont::AbsoluteSpacing,
                       (name_ink.width() - plain) / static_cast<qreal>(tag_text.size() - 1));
  const QRectF tag_ink = QFontMetricsF(tag).tightBoundingRect(tag_text);

  // Emblem and wordmark stand at the left, in line with the text of the list below the picture;
  // the picture's white on the right is the list's own.
  const QRectF badge(6, 6, 48, 48);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale, scale);

  // Emblem: a round badge with a beacon and three rising waves: a name that finds its address.
  QLinearGradient fill(badge.topLeft(), badge.bottomRight());
  fill.setColorAt(0, QColor(3, 196, 252));
  fill.setColorAt(1, QColor(0, 92, 170));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(badge);
  p.setBrush(Qt::white);
  const QPointF beacon(22, 38);
  p.drawEllipse(beacon, 4.5, 4.5);
  p.setBrush(Qt::NoBrush);
  for (int i = 1; i <= 3; ++i) {
    const double r = 7.0 + 6.5 * i;
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(beacon.x() - r, beacon.y() - r, 2 * r, 2 * r), 5 * 16, 80 * 16);
  }

  p.setFont(word);
  p.setPen(QColor(16, 42, 84));
  p.drawText(name_at, name);
  p.setFont(tag);
  p.setPen(QColor(110, 120, 135));
  p.drawText(QPointF(name_ink.left() - tag_ink.left(), 50), tag_text);
  p.end();
  return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
