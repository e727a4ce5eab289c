// The pictures and the About box on a scaled screen. The program runs at the scale that
// QT_SCALE_FACTOR gives (ctest runs it at 1, 1.5 and 2). With PELMIRO_SHOT_DIR set, the grabs are
// also written there as PNG files, to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "MemoryAutostart.h"
#include "ScratchDir.h"
#include "common/StatusList.h"
#include "settings/SettingsHandler.h"
#include "ui/About.h"
#include "ui/Markup.h"
#include "ui/Pictures.h"
#include "ui/SettingsForm.h"
#include "ui/StatusListView.h"
#include "ui/TrayIcon.h"

namespace pelmiro {
namespace {

double Ratio() { return qApp->devicePixelRatio(); }

// Writes a grab where PELMIRO_SHOT_DIR asks for it: NAME-x<scale>.png.
void Keep(const QImage& image, const QString& name) {
  const QString folder = qEnvironmentVariable("PELMIRO_SHOT_DIR");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  image.save(folder + u'/' + name + QStringLiteral("-x%1.png").arg(Ratio()));
}

int Grey(QRgb pixel) { return qGray(pixel); }

// How much a picture holds that is finer than the pixels of a picture half its size: the mean
// difference (0 to 255) between each pixel and the mean of the 2 x 2 block it stands in. A
// picture blown up from one of half the size has none (each block one colour) or little (the
// blocks smoothed into each other); one drawn at its own size has it along every edge.
// Edges finer than the pixels of a picture half the size: how many of the picture's 2 x 2 blocks
// hold a pixel that stands at least 48 grey levels (of 255) from the block's mean. A picture blown
// up from one of half the size has none (each block one colour) or next to none (the blocks
// smoothed into each other); one drawn at its own size has them along its edges.
int FineEdges(const QImage& image) {
  const QImage picture = image.convertToFormat(QImage::Format_RGB32);
  int edges = 0;
  for (int y = 0; y + 1 < picture.height(); y += 2) {
    for (int x = 0; x + 1 < picture.width(); x += 2) {
      const int block[4] = {Grey(picture.pixel(x, y)), Grey(picture.pixel(x + 1, y)),
                            Grey(picture.pixel(x, y + 1)), Grey(picture.pixel(x + 1, y + 1))};
      const int sum = block[0] + block[1] + block[2] + block[3];
      // |value - sum / 4| >= 48, in whole numbers.
      if (std::any_of(std::begin(block), std::end(block),
                      [sum](int value) { return std::abs(4 * value - sum) >= 4 * 48; })) {
        ++edges;
      }
    }
  }
  return edges;
}

// The logo in the status list: as it is on the screen, and its logical place.
QImage GrabLogo(TStatusListView& list, QRect* logical = nullptr) {
  list.resize(400, 120);
  list.SetFramed(false);
  list.SetLines({TStatusList("http://qinsor.example/", "http://qinsor.example/donate").Lines()[0]});
  list.show();
  const QRect at = list.LinkRect(0, 0);
  if (logical) *logical = at;
  const QImage whole = list.viewport()->grab().toImage();
  Keep(whole, QStringLiteral("status-list"));
  const double ratio = whole.devicePixelRatio();
  return whole.copy(QRectF(at.x() * ratio, at.y() * ratio, at.width() * ratio, at.height() * ratio)
                        .toAlignedRect());
}

TEST(ScaledScreen, TheLogoKeepsItsLogicalSize) {
  TStatusListView list;
  QRect at;
  GrabLogo(list, &at);
  EXPECT_EQ(at.size(), QSize(237, 60));
}

// On a screen of twice the scale the logo is as sharp as the text beside it: drawn at that size,
// not blown up from 237 x 60 pixels.
TEST(ScaledScreen, TheLogoIsSharpAtTwiceTheScale) {
  if (Ratio() != 2.0) GTEST_SKIP() << "measured at scale 2";
  TStatusListView list;
  const QImage logo = GrabLogo(list);
  ASSERT_EQ(logo.size(), QSize(474, 120));
  // The 1x logo blown up as smoothly as the toolkit can.
  const QImage plain = LoadPicture(QString::fromLatin1(kLogoResource));
  const int blownUp =
      FineEdges(plain.scaled(474, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  const int shown = FineEdges(logo);
  RecordProperty("fine_edges_shown", shown);
  RecordProperty("fine_edges_blown_up", blownUp);
  EXPECT_GT(shown, 10 * std::max(1, blownUp))
      << "fine edges: shown " << shown << ", the 1x logo blown up " << blownUp;
}

// Every picture of the buttons and the tray has a drawing of the very size the screen asks for,
// so none is blown up on the way to the screen.
TEST(ScaledScreen, EveryIconHasAPictureOfTheScreensSize) {
  const double ratio = Ratio();
  struct Case {
    const char* name;
    QIcon icon;
    std::vector<int> sizes;  // logical
  };
  const std::vector<Case> cases = {
      {"info", PictureIcon({QStringLiteral(":/icons/info.png")}), {16}},
      {"settings", PictureIcon({QStringLiteral(":/icons/settings.png")}), {16}},
      {"update", PictureIcon({QStringLiteral(":/icons/update.png")}), {16}},
      {"add", PictureIcon({QStringLiteral(":/dialogs/add.png")}), {16}},
      {"delete", PictureIcon({QStringLiteral(":/dialogs/delete.png")}), {16}},
      {"ok", PictureIcon({QStringLiteral(":/dialogs/ok.png")}), {16}},
      {"cancel", PictureIcon({QStringLiteral(":/dialogs/cancel.png")}), {16}},
      {"tray", ProgramIcon(), {16, 32, 48}},
  };
  for (const Case& c : cases) {
    for (const int size : c.sizes) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size));
      const QPixmap pixmap = c.icon.pixmap(QSize(size, size), ratio);
      const int device = static_cast<int>(std::lround(size * ratio));
      EXPECT_EQ(pixmap.size(), QSize(device, device));
      EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(size, size));
    }
  }
}

// The settings dialog's buttons as they are shown: each picture at the size the screen asks for.
TEST(ScaledScreen, TheSettingsDialogButtonsShowPicturesOfTheScreensSize) {
  test::TScratchDir dir;
  test::TMemoryAutostart autostart;
  TSettingsHandler settings(dir.Path(), dir.Path() + "pelmiro", autostart);
  TSettingsForm form(settings, [] {});
  form.show();
  Keep(form.grab().toImage(), QStringLiteral("settings"));
  const double ratio = form.devicePixelRatioF();
  int pictured = 0;
  for (const QPushButton* button : form.findChildren<QPushButton*>()) {
    if (button->icon().isNull()) continue;
    SCOPED_TRACE(button->objectName().toStdString());
    ++pictured;
    const QSize logical = button->iconSize();
    const QPixmap pixmap = button->icon().pixmap(logical, ratio);
    EXPECT_EQ(pixmap.size(), QSize(static_cast<int>(std::lround(logical.width() * ratio)),
                                   static_cast<int>(std::lround(logical.height() * ratio))));
  }
  EXPECT_EQ(pictured, 4);
}

// How many pixels of black stand at an edge of the picture, counted inwards from (x, y) in the
// direction (dx, dy).
int BlackRun(const QImage& image, int x, int y, int dx, int dy) {
  int run = 0;
  while (x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
         Grey(image.pixel(x, y)) < 64) {
    ++run;
    x += dx;
    y += dy;
  }
  return run;
}

// The About box's thin outline is equally thick on every side, a whole number of device pixels:
// one at scale 1, two at scale 2.
TEST(ScaledScreen, TheAboutBoxOutlineIsEven) {
  TAboutForm about;
  const QImage face = about.grab().toImage();
  Keep(face, QStringLiteral("about"));
  const int w = face.width();
  const int h = face.height();
  // Midway along each side, away from the title and the list.
  const int top = BlackRun(face, w / 2 + 40, 0, 0, 1);
  const int bottom = BlackRun(face, w / 2 + 40, h - 1, 0, -1);
  const int left = BlackRun(face, 0, h / 2, 1, 0);
  const int right = BlackRun(face, w - 1, h / 2, -1, 0);
  SCOPED_TRACE("top " + std::to_string(top) + ", bottom " + std::to_string(bottom) + ", left " +
               std::to_string(left) + ", right " + std::to_string(right));
  const int expected = std::max(1, static_cast<int>(std::lround(Ratio())));
  EXPECT_EQ(top, expected);
  EXPECT_EQ(bottom, expected);
  EXPECT_EQ(left, expected);
  EXPECT_EQ(right, expected);
}

}  // namespace
}  // namespace pelmiro
