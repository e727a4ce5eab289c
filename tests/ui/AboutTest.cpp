/*
 * Checks the about box: its frameless size and layout, its single status line, that a click
 * anywhere closes it with Accepted, and that its link opens the home page. An http URL handler
 * reroutes every opened link into TUrlCatcher. ExecWith runs each action from a zero-delay timer,
 * so the action happens inside exec()'s modal loop. If the box is still visible afterwards, it is
 * closed with -1, so a click that fails cannot leave the test waiting.
 */
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "BuildConfig.h"
#include "DialogTestKit.h"
#include "common/StatusList.h"
#include "common/Texts.h"
#include "ui/About.h"
#include "ui/QtText.h"
#include "ui/StatusListView.h"

// Receives the addresses that would have gone to the browser.
class TUrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Every URL handed to the handler, in the order it came.
  QList<QUrl> Urls;
 public slots:
  // This is a slot, so QDesktopServices can call it by the name given in SetUp.
  void Open(const QUrl& url) { Urls.append(url); }
};

namespace pelmiro {
namespace {

class AboutTest : public ::testing::Test {
 protected:
  void SetUp() override { QDesktopServices::setUrlHandler("http", &shell_, "Open"); }
  // Unset so that the handler does not outlive shell_, which dies with the fixture.
  void TearDown() override { QDesktopServices::unsetUrlHandler("http"); }

  // Shows the box modally, runs `act` inside its modal showing, and returns exec()'s result.
  int ExecWith(const std::function<void()>& act) {
    // Queued with zero delay, the lambda runs only once exec() has entered its own event loop.
    QTimer::singleShot(0, &about_, [this, act] {
      if (about_.isVisible()) act();
      if (about_.isVisible()) about_.done(-1);  // the click did not close it
    });
    return about_.exec();
  }

  TUrlCatcher shell_;
  TAboutForm about_;
};

TEST_F(AboutTest, WindowAndItsSingleLine) {
  EXPECT_TRUE(about_.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(about_.size(), QSize(383, 115));
  TStatusListView* list = about_.List();
  EXPECT_EQ(list->geometry(), QRect(8, 48, 367, 59));
  EXPECT_EQ(list->frameShape(), QFrame::NoFrame);

  const QString expected = FromCp1251(text::kVersionPrefix) + QString::fromLatin1(build::Version) +
                           "\n\n" + QStringLiteral("Сервис Qinsor") + "\n" +
                           QString::fromUtf8("\u00A9 Pelmiro developers");
  // The box is shown twice, so the line must still be there after the box has been closed once.
  for (int showing = 0; showing < 2; ++showing) {
    SCOPED_TRACE(showing);
    ExecWith([&] {
      EXPECT_EQ(list->LineCount(), 1);
      EXPECT_EQ(list->LineText(0), expected);
      // x 4 lies left of the list, which starts at x 8, so the click lands on the box's own face.
      QTest::mouseClick(&about_, Qt::LeftButton, {}, QPoint(4, 100));
    });
  }
}

TEST_F(AboutTest, AClickAnywhereClosesWithOk) {
  struct TCase {
    const char* Label;
    std::function<void()> Click;
  };
  const std::vector<TCase> cases = {
      {"title",
       [&] { QTest::mouseClick(&about_, Qt::LeftButton, {}, about_.TitleRect().center()); }},
      {"face", [&] { QTest::mouseClick(&about_, Qt::LeftButton, {}, QPoint(3, 30)); }},
      {"list text",
       [&] {
         QTest::mouseClick(about_.List()->viewport(), Qt::LeftButton, {},
                           about_.List()->LineRect(0).topLeft() + QPoint(6, 5));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    // Each case closes the box, so the next ExecWith starts from a hidden box.
    EXPECT_EQ(ExecWith(c.Click), QDialog::Accepted);
    EXPECT_FALSE(about_.isVisible());
  }
  // None of these clicks may open a URL.
  EXPECT_TRUE(shell_.Urls.isEmpty());
}

TEST_F(AboutTest, TheLinkOpensTheHomePageAndCloses) {
  const int result = ExecWith([&] {
    const QRect link = about_.List()->LinkRect(0, 0);
    // A failed ASSERT leaves only the lambda. The helper then closes the box with -1, and the
    // result check below fails.
    ASSERT_FALSE(link.isEmpty());
    QTest::mouseClick(about_.List()->viewport(), Qt::LeftButton, {}, link.center());
  });
  EXPECT_EQ(result, QDialog::Accepted);
  ASSERT_EQ(shell_.Urls.size(), 1);
  EXPECT_EQ(shell_.Urls[0].toString().toStdString(), HomePageUrl(build::ServiceHost));
}

TEST_F(AboutTest, OutlineAndCentredTitle) {
  about_.show();
  const QImage image = about_.grab().toImage().convertToFormat(QImage::Format_RGB32);
  about_.hide();
  const QColor black(Qt::black);
  // The box is 383 by 115 pixels, so columns 0 and 382 and rows 0 and 114 belong to the outline.
  for (int x : {0, 100, 382}) {
    EXPECT_EQ(QColor(image.pixel(x, 0)), black);
    EXPECT_EQ(QColor(image.pixel(x, 114)), black);
  }
  for (int y : {0, 50, 114}) {
    EXPECT_EQ(QColor(image.pixel(0, y)), black);
    EXPECT_EQ(QColor(image.pixel(382, y)), black);
  }
  // The pixel just inside the outline is the white face.
  EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(Qt::white));

  QFont title_font = about_.font();
  title_font.setPointSize(16);
  const QFontMetrics metrics(title_font);
  const int width = metrics.horizontalAdvance(FromCp1251(text::kAppTitle));
  const QRect title = about_.TitleRect();
  // The title is centred across 383 pixels at y 8. For example, a title 200 wide would start at
  // (383 - 200) / 2 = 91.
  EXPECT_EQ(title, QRect((383 - width) / 2, 8, width, metrics.height()));

  // The ink of the title lies within its rectangle, left and right margins alike.
  int left = image.width();
  int right = -1;
  int top = image.height();
  // Rows 1 to 47 lie above the list, which starts at y 48, and x skips both outline columns.
  for (int y = 1; y < 48; ++y) {
    for (int x = 1; x < image.width() - 1; ++x) {
      // Any pixel with a gray level below 128 counts as ink.
      if (qGray(image.pixel(x, y)) < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
      }
    }
  }
  ASSERT_GE(right, 0);
  EXPECT_GE(left, title.left());
  // right() is left + width - 1, so the + 1 admits ink on the pixel just past the advance.
  EXPECT_LE(right, title.right() + 1);
  // The left margin and the right margin, image.width() - 1 - right, may differ by at most 4
  // pixels.
  EXPECT_LE(std::abs(left - (image.width() - 1 - right)), 4);
  EXPECT_GE(top, 8);
}

}  // namespace
}  // namespace pelmiro

#include "AboutTest.moc"
