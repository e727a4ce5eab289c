/*
 * Exercises TStatusListView through real widget events. A fixture puts the view in a window, fills
 * a TStatusList model with domain lines and copies the model's lines into the view with Show. It
 * also routes the web and mail URL schemes to a recording object, so no link reaches the real
 * desktop shell. Tests click, hover, tab, drag and grab images, then check the AnchorClicked,
 * LinkClicked and Clicked signals, the geometry from LineRect and LinkRect, painting, scrolling,
 * memory use, lazy layout, focus, accessibility and copying from the address line. KeyboardTest
 * and AddressLineTest run the base SetUp first and then add buttons or a selectable line.
 */
#include "ui/StatusListView.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include "common/Cp1251.h"
#include "common/MarkupText.h"
#include "common/StatusList.h"
#include "common/Texts.h"
#include "ui/QtText.h"

// Stands in for the desktop shell: records what the list asks it to open.
class TShellRecorder : public QObject {
  Q_OBJECT
 public:
  // Every URL handed to Open, as text and in call order; tests compare the whole list, so both the
  // count and the order matter.
  QStringList Opened;
 public slots:
  // QDesktopServices invokes this by the slot name given to setUrlHandler, so it must stay a slot
  // that takes a const QUrl&.
  void Open(const QUrl& url) { Opened << url.toString(); }
};

namespace pelmiro {
namespace {

// Turns UTF-8 literals into the CP1251 byte strings that TStatusList takes, so Cyrillic test text
// reaches the model in its own encoding.
std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

}  // namespace
}  // namespace pelmiro

// Declared in Qt's namespace so that gtest finds it by argument-dependent lookup and prints
// QString values as quoted text in failure messages.
QT_BEGIN_NAMESPACE
// Readable in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace pelmiro {
namespace {

const std::string Host = "qinsor.test";

class StatusListViewTest : public testing::Test {
 protected:
  // The URL handlers go in before any click, and the font before any layout, so Row() matches the
  // lines. The window is shown and exposed, and pending events are processed, so layout and
  // painting are done before a test measures anything.
  void SetUp() override {
    // Only these four schemes go to Shell; a link with any other target is expected to surface as
    // AnchorClicked instead.
    for (const char* scheme : {"http", "https", "ftp", "mailto"}) {
      QDesktopServices::setUrlHandler(scheme, &Shell, "Open");
    }
    // The view inherits this font from its parent window; FollowsTheFontAndDropsLinesThatAreGone
    // changes it later to check the view follows.
    Window.setFont(QFont("Tahoma", 8));
    Window.resize(465, 401);
    View = new TStatusListView(&Window);
    View->setGeometry(8, 8, 449, 354);
    // Black links give the pixel tests a known colour; DrawsOnWhiteWithLinksInTheLinkColour
    // switches it to blue.
    View->SetLinkColor(Qt::black);
    // The empty name still gets a line: the six fixed lines plus these three make the nine lines
    // that LinesAreAsTallAsTheirContent expects.
    Model.RebuildDomainLines({"a.test", "", "b.test"});
    Show();
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QApplication::processEvents();
  }
  // Unsetting the handlers keeps a later test from calling into this fixture's Shell after it is
  // destroyed.
  void TearDown() override {
    for (const char* scheme : {"http", "https", "ftp", "mailto"}) {
      QDesktopServices::unsetUrlHandler(scheme);
    }
  }

  // Tests call this after each model change; processEvents lets the view's deferred layout and
  // repaint run, so LineRect and LineText reflect the new lines.
  void Show() {
    View->SetLines(Model.Lines());
    QApplication::processEvents();
  }
  // Points are in viewport coordinates, the same space that LineRect and LinkRect report.
  void Click(QPoint at) { QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, at); }
  // Asserting on the rectangle first makes a missing link fail with its line and index, instead of
  // sending a click to some other point.
  void ClickLink(int line, int link = 0) {
    const QRect rect = View->LinkRect(line, link);
    ASSERT_FALSE(rect.isEmpty()) << "line " << line << " link " << link;
    Click(rect.center());
  }
  // The height of one text row in the view's current font, which is the expected height of every
  // single-row line.
  int Row() const { return View->fontMetrics().height(); }
  // Converting to RGB32 lets pixel() be compared directly with qRgb values.
  QImage Picture() const {
    return View->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  // Members are destroyed in reverse order: Model first, then Window, which deletes the View it
  // parents, then Shell.
  TShellRecorder Shell;
  QWidget Window;
  TStatusListView* View = nullptr;
  TStatusList Model{HomePageUrl(Host), DonationUrl(Host)};
};

// The targets are a plain word, the same word in other case, one with a space, an entity and a
// quote, and a Cyrillic one. Each must reach AnchorClicked exactly as written, with no case
// folding and no entity decoding.
TEST_F(StatusListViewTest, OtherLinksReachTheWindowWithTheirLineAndTargetAsWritten) {
  const std::vector<std::string> targets{"getip", "GetIp", "a b&amp;c\"d", W("узнать")};
  const std::vector<std::string> domains{text::DomainPlaceholder, "a.test", "b.test"};
  Model.RebuildDomainLines(domains);
  for (const std::string& target : targets) {
    Model.ShowAddress("1.2.3.4; <a href='" + target + "'>" + W("узнать") + "</a> IP");
    Model.SetDomainStatus(domains, 2, "<a href='" + target + "'>x</a>");
    Show();
    // The spies are created again in each pass after Show, so each pass counts only its own two
    // clicks.
    QSignalSpy anchors(View, &TStatusListView::AnchorClicked);
    QSignalSpy links(View, &TStatusListView::LinkClicked);
    QSignalSpy clicks(View, &TStatusListView::Clicked);
    ClickLink(3);
    ClickLink(7);
    ASSERT_EQ(anchors.size(), 2) << target;
    EXPECT_EQ(anchors[0], QVariantList({3, FromCp1251(target)}));
    EXPECT_EQ(anchors[1], QVariantList({7, FromCp1251(target)}));
    // LinkClicked fires for every link that is followed, while Clicked stays silent for clicks
    // that land on a link.
    EXPECT_EQ(links.size(), 2);
    EXPECT_EQ(clicks.size(), 0);
  }
  // None of these targets uses a scheme routed to Shell, so nothing is opened there.
  EXPECT_TRUE(Shell.Opened.isEmpty());
}

TEST_F(StatusListViewTest, WebAndMailLinksOpenInTheShellAndNeverReachTheWindow) {
  const std::vector<std::string> domains{"a.test", "b.test"};
  Model.RebuildDomainLines(domains);
  // ftp and mailto are both routed to Shell in SetUp, just like the http logo and donation links.
  Model.SetDomainStatus(domains, 0, "<a href=\"ftp://files.test/f\">f</a>");
  Model.SetDomainStatus(domains, 1, "<a href=\"mailto:me@qinsor.test\">m</a>");
  Show();
  QSignalSpy anchors(View, &TStatusListView::AnchorClicked);
  QSignalSpy links(View, &TStatusListView::LinkClicked);
  ClickLink(0);  // the logo
  ClickLink(1);  // the donation page
  ClickLink(6);
  ClickLink(7);
  // The order matches the click order: logo, donation, then the two domain lines.
  EXPECT_EQ(Shell.Opened, QStringList({"http://qinsor.test/", "http://qinsor.test/donate",
                                       "ftp://files.test/f", "mailto:me@qinsor.test"}));
  EXPECT_EQ(anchors.size(), 0);
  // Links sent to the shell still emit LinkClicked, but never AnchorClicked.
  EXPECT_EQ(links.size(), 4);
}

TEST_F(StatusListViewTest, ClicksOffLinksDoNothingButReportTheClick) {
  Model.ShowAddress("1.2.3.4" + text::kQueryLinkSuffix);
  Show();
  QSignalSpy anchors(View, &TStatusListView::AnchorClicked);
  QSignalSpy links(View, &TStatusListView::LinkClicked);
  QSignalSpy clicks(View, &TStatusListView::Clicked);
  Click({4, View->LineRect(3).center().y()});  // "IP адрес" before the link
  Click(View->LineRect(2).center());           // an empty line
  Click({View->LinkRect(1, 0).right() + 40, View->LineRect(1).center().y()});  // beside a link
  Click({20, View->LineRect(8).bottom() + 30});  // below the last line
  // Each of the four clicks missed every link, and each counts as one plain click.
  EXPECT_EQ(clicks.size(), 4);

  // Pressed on a link and let go elsewhere: no link, no click.
  QTest::mousePress(View->viewport(), Qt::LeftButton, {}, View->LinkRect(3, 0).center());
  QTest::mouseRelease(View->viewport(), Qt::LeftButton, {}, View->LineRect(5).center());
  EXPECT_EQ(clicks.size(), 4);
  EXPECT_EQ(anchors.size(), 0);
  EXPECT_EQ(links.size(), 0);
  EXPECT_TRUE(Shell.Opened.isEmpty());
}

TEST_F(StatusListViewTest, PointerBecomesAHandOverLinks) {
  Model.ShowAddress("1.2.3.4" + text::kQueryLinkSuffix);
  Show();
  // Hovering over the address line's link must switch the cursor to a hand.
  QTest::mouseMove(View->viewport(), View->LinkRect(3, 0).center());
  EXPECT_EQ(View->viewport()->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(View->viewport(), {4, View->LineRect(5).center().y()});
  EXPECT_EQ(View->viewport()->cursor().shape(), Qt::ArrowCursor);
  QTest::mouseMove(View->viewport(), View->LinkRect(0, 0).center());
  EXPECT_EQ(View->viewport()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(StatusListViewTest, LinesAreAsTallAsTheirContent) {
  ASSERT_EQ(View->LineCount(), 9);
  EXPECT_EQ(View->LineRect(0).height(), 60);
  for (int i = 1; i < View->LineCount(); ++i) {
    EXPECT_EQ(View->LineRect(i).height(), Row()) << i;
    EXPECT_EQ(View->LineRect(i).top(), View->LineRect(i - 1).bottom() + 1) << i;
  }
  // The texts of the lines after the address line are saved, to prove that a taller address line
  // only moves them down.
  QStringList below;
  for (int i = 4; i < View->LineCount(); ++i) below << View->LineText(i);
  const int top4 = View->LineRect(4).top();

  Model.ShowAddress(W("нет адреса<br>строка 2<br>строка 3"));
  Show();
  EXPECT_EQ(View->LineText(3), "IP адрес: нет адреса\nстрока 2\nстрока 3");
  EXPECT_EQ(View->LineRect(3).height(), 3 * Row());
  EXPECT_EQ(View->LineRect(4).top(), top4 + 2 * Row());
  for (int i = 4; i < View->LineCount(); ++i) {
    EXPECT_EQ(View->LineText(i), below[i - 4]) << i;
    EXPECT_EQ(View->LineRect(i).top(), View->LineRect(i - 1).bottom() + 1) << i;
  }
}

// A service's reply keeps its line breaks in the address line; they take no rows, so the line
// stays one row tall and its link stays in sight, however many breaks the reply holds.
TEST_F(StatusListViewTest, LineBreaksOfAReplyTakeNoRows) {
  // The query link, written out inline so the click can be checked against its target "getip".
  const std::string link = "; <a href=\"getip\">" + W("узнать") + "</a> IP";
  for (const std::string& reply :
       {std::string("198.51.100.7\r\n"), "1.2.3.4" + std::string(200000, '\n')}) {
    Model.ShowAddress(AddressLineText(reply) + link);
    Show();
    // The height must still be one row, so the link stays clickable on the first row.
    EXPECT_EQ(View->LineRect(3).height(), Row());
    EXPECT_EQ(View->LineText(3).count(u'\n'), 0);
    QSignalSpy anchors(View, &TStatusListView::AnchorClicked);
    ClickLink(3);
    ASSERT_EQ(anchors.size(), 1);
    EXPECT_EQ(anchors[0], QVariantList({3, QStringLiteral("getip")}));
  }
}

TEST_F(StatusListViewTest, LineHeightIsCappedAtTheListAndAt255Pixels) {
  std::string tall = "x";
  // Forty <br> tags make 41 rows, which the test expects to be far more than 255 pixels.
  for (int i = 0; i < 40; ++i) tall += "<br>x";
  Model.ShowAddress(tall);
  Show();
  EXPECT_EQ(View->LineRect(3).height(), 255);

  // Without a frame, the viewport is the full 59 pixels of the widget, less than 255, so the
  // viewport's height becomes the cap.
  View->resize(367, 59);
  View->SetFramed(false);
  QApplication::processEvents();
  EXPECT_EQ(View->LineRect(3).height(), View->viewport()->height());
}

TEST_F(StatusListViewTest, ScrollsWhenTheLinesDoNotFit) {
  std::vector<std::string> domains;
  // With 40 domains, the domain lines run from 6 to 45, more than fit in the view, so the scroll
  // bar gets a range.
  for (int i = 0; i < 40; ++i) domains.push_back("d" + std::to_string(i) + ".test");
  Model.RebuildDomainLines(domains);
  Model.SetDomainStatus(domains, 39, "<a href=\"retry\">retry</a>");
  Show();
  QScrollBar* bar = View->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  QApplication::processEvents();
  // Scrolled to the maximum, the last line's bottom row sits on the viewport's last pixel row, and
  // its link must still hit-test at the scrolled position.
  EXPECT_EQ(View->LineRect(45).bottom(), View->viewport()->height() - 1);

  QSignalSpy anchors(View, &TStatusListView::AnchorClicked);
  ClickLink(45);
  ASSERT_EQ(anchors.size(), 1);
  EXPECT_EQ(anchors[0], QVariantList({45, QString("retry")}));
}

TEST_F(StatusListViewTest, DrawsOnWhiteWithLinksInTheLinkColour) {
  // Masking with 0xFFFFFF drops the alpha byte, so only the colour channels are compared.
  const auto hasPixel = [](const QImage& image, const QRect& rect, QRgb colour) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) {
        if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
      }
    }
    return false;
  };
  QImage image = Picture();
  const QRect donation = View->LinkRect(1, 0);
  EXPECT_TRUE(hasPixel(image, donation, qRgb(0, 0, 0)));
  EXPECT_EQ(image.pixel(View->viewport()->width() - 3, View->LineRect(2).center().y()),
            qRgb(255, 255, 255));
  // Text starts 2 pixels in.
  const QRect heading = View->LineRect(5);
  // On the heading line, columns 0 and 1 stay white, and at least one pixel in columns 2 to 4
  // carries ink.
  for (int y = heading.top(); y <= heading.bottom(); ++y) {
    EXPECT_EQ(image.pixel(0, y), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, y), qRgb(255, 255, 255));
  }
  bool inked = false;
  for (int y = heading.top(); y <= heading.bottom(); ++y) {
    for (int x = 2; x <= 4; ++x) inked = inked || image.pixel(x, y) != qRgb(255, 255, 255);
  }
  EXPECT_TRUE(inked);

  // A new link colour must take effect after a repaint without rebuilding the lines.
  View->SetLinkColor(QColor(0, 0, 255));
  QApplication::processEvents();
  image = Picture();
  EXPECT_TRUE(hasPixel(image, donation, qRgb(0, 0, 255)));
  EXPECT_FALSE(hasPixel(image, View->LineRect(5), qRgb(0, 0, 255)));  // plain text stays black
}

TEST_F(StatusListViewTest, BorderCanBeSwitchedOff) {
  // The view has a frame by default; SetFramed(false) must remove it completely.
  EXPECT_GT(View->frameWidth(), 0);
  View->SetFramed(false);
  EXPECT_EQ(View->frameWidth(), 0);
}

TEST_F(StatusListViewTest, FollowsTheFontAndDropsLinesThatAreGone) {
  const int before = View->LineRect(5).height();
  // The font is changed on the window, and the view must take it up and relayout without a new
  // SetLines call.
  Window.setFont(QFont("Tahoma", 16));
  QApplication::processEvents();
  EXPECT_GT(View->LineRect(5).height(), before);
  EXPECT_EQ(View->LineRect(5).height(), Row());

  Model.RebuildDomainLines({});
  Show();
  EXPECT_EQ(View->LineCount(), 7);
  EXPECT_EQ(View->LineText(6), "Добавьте домены через настройки");
  EXPECT_EQ(View->LineText(7), QString());
}

// ---- Many lines: one per domain, however many domains there are ----

// The heap in use, in bytes; 0 where the allocator does not say (a sanitizer's own).
std::size_t HeapInUse() {
  // mallinfo2 is glibc's: uordblks counts bytes in use from the arena and hblkhd the bytes in
  // mmapped blocks, so their sum covers both kinds of allocation.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

std::vector<std::string> ManyDomains(int count) {
  // Reserving once avoids reallocations; the names domainN.example are read back later in
  // OnlyTheLinesInSightAreLaidOut.
  std::vector<std::string> domains;
  domains.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) domains.push_back("domain" + std::to_string(i) + ".example");
  return domains;
}

TEST_F(StatusListViewTest, TenThousandLinesTakeLessThanAKilobyteEach) {
  {
    // Only where the allocator reports what it hands out.
    const std::size_t before = HeapInUse();
    // A 4 MiB block (4 << 20 = 4194304 bytes) is allocated and written to. If the reported heap
    // has not grown by at least that much, the figures cannot be used and the test is skipped.
    auto probe = std::make_unique<char[]>(std::size_t{4} << 20);
    probe[0] = 1;
    if (HeapInUse() < before + (std::size_t{4} << 20)) GTEST_SKIP() << "no heap figures here";
  }
  constexpr int kDomains = 10000;
  const std::vector<std::string> domains = ManyDomains(kDomains);
  Model.RebuildDomainLines(domains);
  // Every other domain gets a coloured status: 5000 lines with markup, 5000 without.
  for (int i = 0; i < kDomains; i += 2)
    Model.SetDomainStatus(domains, i, W("<font color=\"clGreen\">обновлён</font>"));
  // Measured after the model is filled, so only what Show adds to the view is counted.
  const std::size_t before = HeapInUse();
  Show();
  QApplication::processEvents();
  const std::size_t after = HeapInUse();
  ASSERT_EQ(View->LineCount(), TStatusList::kFirstDomainLine + kDomains);
  // after - min(after, before) is 0 when the heap shrank, which avoids unsigned wraparound. The
  // limit is 10000 * 1024 = 10240000 bytes.
  EXPECT_LT(after - std::min(after, before), std::size_t{kDomains} * 1024);
}

TEST_F(StatusListViewTest, OnlyTheLinesInSightAreLaidOut) {
  constexpr int kDomains = 10000;
  std::vector<std::string> domains = ManyDomains(kDomains);
  Model.RebuildDomainLines(domains);
  // A line out of sight that takes three rows, and a link near the end.
  Model.SetDomainStatus(domains, 5000, W("раз<br>два<br>три"));
  Model.SetDomainStatus(domains, kDomains - 1, "<a href=\"retry\">retry</a>");
  Show();
  // Rows that fit, plus two for lines cut off at the top and the bottom; a 340-pixel viewport with
  // 13-pixel rows would allow 26 + 2 = 28.
  const int inSight = View->viewport()->height() / Row() + 2;
  EXPECT_LE(View->RenderedLineCount(), inSight);
  EXPECT_EQ(View->LineText(TStatusList::kFirstDomainLine + 5000),
            QStringLiteral("domain5000.example: раз\nдва\nтри"));
  EXPECT_LE(View->RenderedLineCount(), inSight) << "reading a line's text keeps no document";

  // Scrolled to the end: the last line stands at the bottom, and its link works.
  QScrollBar* bar = View->verticalScrollBar();
  bar->setValue(bar->maximum());
  QApplication::processEvents();
  const int last = View->LineCount() - 1;
  EXPECT_EQ(View->LineRect(last).bottom(), View->viewport()->height() - 1);
  EXPECT_LE(View->RenderedLineCount(), inSight + 1);  // and the selectable line, if any
  QSignalSpy anchors(View, &TStatusListView::AnchorClicked);
  ClickLink(last);
  ASSERT_EQ(anchors.size(), 1);
  EXPECT_EQ(anchors[0], QVariantList({last, QString("retry")}));

  // The tall line, once in sight, takes its three rows and pushes the lines after it down.
  const int tall = TStatusList::kFirstDomainLine + 5000;
  // LineRect is measured from the viewport's top, so adding the current scroll value gives the
  // line's offset in the content; scrolling there puts the line at the top.
  bar->setValue(View->LineRect(tall).top() + bar->value());
  QApplication::processEvents();
  EXPECT_EQ(View->LineRect(tall).height(), 3 * Row());
  EXPECT_EQ(View->LineRect(tall + 1).top(), View->LineRect(tall).bottom() + 1);
  EXPECT_EQ(View->LineRect(tall).top(), 0);
  // A domain with no status set reads "нет данных" after its name.
  EXPECT_EQ(View->LineText(tall + 1), QStringLiteral("domain5001.example: нет данных"));
}

// ---- The keyboard: Tab goes from link to link, Enter or Space follows one ----

class KeyboardTest : public StatusListViewTest {
 protected:
  // The buttons set the tab order Before, View, After, and the window is activated so keyboard
  // focus works. Focus starts on Before, so the first Tab enters the view.
  void SetUp() override {
    StatusListViewTest::SetUp();
    Before = new QPushButton(QStringLiteral("before"), &Window);
    After = new QPushButton(QStringLiteral("after"), &Window);
    Before->setGeometry(8, 368, 90, 25);
    After->setGeometry(367, 368, 90, 25);
    Before->show();
    After->show();
    QWidget::setTabOrder(Before, View);
    QWidget::setTabOrder(View, After);
    Model.ShowAddress("192.0.2.7" + text::kQueryLinkSuffix);
    Show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    Before->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }
  // Keys go to whichever widget has focus, as a real keypress would, and events are processed so
  // the focus moves complete.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
    QApplication::processEvents();
  }
  // Unlike Picture, this grabs the whole widget, frame included, so any focus mark drawn there is
  // captured.
  QImage Whole() const { return View->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  QPushButton* Before = nullptr;
  QPushButton* After = nullptr;
};

// Inside the view, Tab moves to the logo, then the donation link, then the address line's link.
// Return, Space and keypad Enter each follow the current link: the first two go to the shell, the
// third to AnchorClicked.
TEST_F(KeyboardTest, TabReachesEachLinkAndEnterOrSpaceFollowsIt) {
  QSignalSpy anchors(View, &TStatusListView::AnchorClicked);
  Key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), View);
  Key(Qt::Key_Return);  // the logo: the home page
  Key(Qt::Key_Tab);
  Key(Qt::Key_Space);  // "Поддержать проект"
  Key(Qt::Key_Tab);
  Key(Qt::Key_Enter, Qt::KeypadModifier);  // "узнать" in the address line
  EXPECT_EQ(Shell.Opened, QStringList({"http://qinsor.test/", "http://qinsor.test/donate"}));
  ASSERT_EQ(anchors.size(), 1);
  EXPECT_EQ(anchors[0], QVariantList({3, QStringLiteral("getip")}));

  Key(Qt::Key_Tab);  // past the last link: on to the next control
  EXPECT_EQ(QApplication::focusWidget(), After);
  Key(Qt::Key_Backtab);  // back in: the last link
  EXPECT_EQ(QApplication::focusWidget(), View);
  Key(Qt::Key_Space);
  EXPECT_EQ(anchors.size(), 2);
  // Two Backtabs go from the address link back to the logo, and Return opens the home page a
  // second time.
  Key(Qt::Key_Backtab);
  Key(Qt::Key_Backtab);
  Key(Qt::Key_Return);
  EXPECT_EQ(Shell.Opened.size(), 3);
  EXPECT_EQ(Shell.Opened.value(2), "http://qinsor.test/");
  Key(Qt::Key_Backtab);  // before the first link: the control before the list
  EXPECT_EQ(QApplication::focusWidget(), Before);
}

// The focus shows: around the link that has it; nothing of it once the list has lost it. A
// click (as on the address line, to copy it) shows no mark, as before.
TEST_F(KeyboardTest, TheLinkWithTheFocusIsMarked) {
  const QImage plain = Whole();
  Key(Qt::Key_Tab);
  const QImage onLogo = Whole();
  EXPECT_FALSE(onLogo == plain);
  Key(Qt::Key_Tab);
  const QImage onDonation = Whole();
  EXPECT_FALSE(onDonation == plain);
  EXPECT_FALSE(onDonation == onLogo);
  // The mark stands around the link, not elsewhere.
  const QRect link = View->LinkRect(1, 0).translated(View->viewport()->pos());
  const QRect around = link.adjusted(-3, -3, 3, 3);
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      if (around.contains(x, y)) continue;
      ASSERT_EQ(onDonation.pixel(x, y), plain.pixel(x, y)) << x << "," << y;
    }
  }
  // Two more Tabs pass the address link and leave the view for After, and every trace of the mark
  // must go.
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), After);
  EXPECT_TRUE(Whole() == plain);

  // A mouse click gives the view the focus but must not draw the mark.
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->LineRect(3).center());
  ASSERT_EQ(QApplication::focusWidget(), View);
  EXPECT_TRUE(Whole() == plain);
}

// ---- Screen readers: a list of the lines, each named by its text ----

TEST_F(StatusListViewTest, ScreenReadersSeeAListOfTheLinesByTheirText) {
  const std::vector<std::string> domains{"a.test", "b.test"};
  Model.RebuildDomainLines(domains);
  Model.ShowAddress("192.0.2.7" + text::kQueryLinkSuffix);
  Model.SetDomainStatus(domains, 1, W("<font color=\"clRed\">Неверная пара</font>"));
  Show();
  // The view must expose a List interface with one ListItem per line.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(View);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  ASSERT_EQ(list->childCount(), View->LineCount());
  // Each name is the line's plain text, with its markup dropped; the logo line and the empty lines
  // have empty names.
  const QStringList expected{"",
                             "Поддержать проект",
                             "",
                             "IP адрес: 192.0.2.7; узнать IP адрес",
                             "",
                             "Статус доменов:",
                             "a.test: нет данных",
                             "b.test: Неверная пара"};
  ASSERT_EQ(View->LineCount(), expected.size());
  for (int i = 0; i < list->childCount(); ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* item = list->child(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    EXPECT_EQ(item->text(QAccessible::Name), expected[i]);
    EXPECT_EQ(item->parent(), list);
    EXPECT_EQ(list->indexOfChild(item), i);
    // Item rectangles are in global coordinates and must match each line's place on screen.
    EXPECT_EQ(item->rect().topLeft(), View->viewport()->mapToGlobal(View->LineRect(i).topLeft()));
  }
  // A new status is read as it is now.
  Model.SetDomainStatus(domains, 0, W("<font color=\"clGreen\">обновлён</font>"));
  Show();
  EXPECT_EQ(list->child(6)->text(QAccessible::Name), "a.test: обновлён");
  const QPoint middle = View->viewport()->mapToGlobal(View->LineRect(6).center());
  EXPECT_EQ(list->childAt(middle.x(), middle.y()), list->child(6));
}

// ---- The address line: its text can be selected and copied ----

class AddressLineTest : public StatusListViewTest {
 protected:
  // The address line is made selectable before its text is set, and the clipboard is seeded with
  // "before", so a test can tell when nothing was copied.
  void SetUp() override {
    StatusListViewTest::SetUp();
    View->SetSelectableLine(TStatusList::kAddressLine);
    Model.ShowAddress("192.0.2.7" + text::kQueryLinkSuffix);
    Show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  }

  // A point of line `i`, `text` into its text.
  QPoint After(int i, const QString& text) const {
    // The 2-pixel text inset plus the prefix's width puts the point just past the prefix, at the
    // middle of the line's height.
    return {2 + QFontMetrics(View->font()).horizontalAdvance(text), View->LineRect(i).center().y()};
  }
  // A point inside the address, just after "192.0".
  QPoint InTheAddress() const { return After(3, QStringLiteral("IP адрес: 192.0")); }
  void DoubleClick(QPoint at) { QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, at); }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(View->viewport(), Qt::LeftButton, {}, from);
    // The move to the midpoint gives the view a motion event in between, as a real drag would.
    QTest::mouseMove(View->viewport(), (from + to) / 2);
    QTest::mouseMove(View->viewport(), to);
    QTest::mouseRelease(View->viewport(), Qt::LeftButton, {}, to);
  }
  // Ctrl+C, typed where the keyboard focus is.
  void CtrlC() {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
  }
  QString Clipboard() const { return QGuiApplication::clipboard()->text(); }

  // Opens the line's context menu at `at`, as a right-click does, and lets `use` act on it.
  void ContextMenu(QPoint at, const std::function<void(QMenu&)>& use) {
    bool opened = false;
    // The zero-delay timer runs inside the menu's own event loop once the menu is up. It finds the
    // active popup, runs use on it and closes it, which lets sendEvent return.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      opened = true;
      use(*menu);
      menu->close();
    });
    // The event carries both the local position and its global equal, as a real right-click does.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, View->viewport()->mapToGlobal(at));
    QApplication::sendEvent(View->viewport(), &event);
    EXPECT_TRUE(opened) << "no menu";
  }
};

// Each way of selecting, then Ctrl+C: the clipboard holds what was selected.
TEST_F(AddressLineTest, SelectedTextIsCopiedWithCtrlC) {
  const QString line = QStringLiteral("IP адрес: 192.0.2.7; узнать IP адрес");
  const int right = View->viewport()->width() - 1;
  const int y3 = View->LineRect(3).center().y();
  struct TCase {
    const char* name;
    std::function<void()> select;
    QString selected;
  };
  // A double-click selects the whole dotted address, even when it lands on a dot, or a single
  // word. Drags select between the press and release points, in either direction.
  const TCase cases[] = {
      {"double-click on the address", [&] { DoubleClick(InTheAddress()); }, "192.0.2.7"},
      {"double-click on a dot of it",
       [&] { DoubleClick(After(3, QStringLiteral("IP адрес: 192"))); }, "192.0.2.7"},
      {"double-click on a word", [&] { DoubleClick(After(3, QStringLiteral("IP ад"))); },
       QStringLiteral("адрес")},
      {"drag over the whole line",
       [&] {
         Drag({0, y3}, {right, y3});
       },
       line},
      {"drag backwards from past the line's end",
       [&] {
         // The backwards drag selects from the point after "192.0" to the end of the line.
         Drag({right, y3}, InTheAddress());
       },
       QStringLiteral(".2.7; узнать IP адрес")},
      // (Not at 0, 0: QTest takes a null point for the widget's middle.)
      {"drag from the address to above the line",
       [&] {
         // Dragging above the line selects from its start to the press point.
         Drag(InTheAddress(), {1, 1});
       },
       QStringLiteral("IP адрес: 192.0")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The clipboard is reset in each case, so a stale copy cannot satisfy the next one.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    c.select();
    EXPECT_EQ(View->SelectedText(), c.selected);
    CtrlC();
    EXPECT_EQ(Clipboard(), c.selected);
  }
}

TEST_F(AddressLineTest, ContextMenuCopiesTheSelection) {
  // Nothing selected: the one item is there, but greyed.
  ContextMenu(InTheAddress(), [](QMenu& menu) {
    // With nothing selected, the menu still has its single copy item, but disabled.
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Копировать"));
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
  });
  DoubleClick(InTheAddress());
  ContextMenu(InTheAddress(), [](QMenu& menu) {
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_TRUE(menu.actions()[0]->isEnabled());
    // Triggering the item copies the double-clicked address and leaves the selection in place.
    menu.actions()[0]->trigger();
  });
  EXPECT_EQ(Clipboard(), "192.0.2.7");
  EXPECT_EQ(View->SelectedText(), "192.0.2.7") << "copying keeps the selection";
}

TEST_F(AddressLineTest, LinksInTheLineStillWork) {
  // A selection on the address line must not stop its link from working.
  DoubleClick(InTheAddress());
  QSignalSpy anchors(View, &TStatusListView::AnchorClicked);
  ClickLink(3);
  ASSERT_EQ(anchors.size(), 1);
  EXPECT_EQ(anchors[0], QVariantList({3, QStringLiteral("getip")}));
  QTest::mouseMove(View->viewport(), View->LinkRect(3, 0).center());
  EXPECT_EQ(View->viewport()->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(View->viewport(), InTheAddress());
  // Over selectable text the cursor becomes an I-beam; over the link it is a hand.
  EXPECT_EQ(View->viewport()->cursor().shape(), Qt::IBeamCursor);

  // A drag that starts on the link selects nothing.
  QTest::mousePress(View->viewport(), Qt::LeftButton, {}, View->LinkRect(3, 0).center());
  QTest::mouseMove(View->viewport(), {0, View->LineRect(3).center().y()});
  QTest::mouseRelease(View->viewport(), Qt::LeftButton, {}, {0, View->LineRect(3).center().y()});
  EXPECT_EQ(anchors.size(), 1);
  ClickLink(1);  // the donation page, in a line of its own
  EXPECT_EQ(Shell.Opened, QStringList({"http://qinsor.test/donate"}));
}

// The other lines take no selection and show no mark of the focus; a click there drops the
// address line's selection, and so does a new address.
TEST_F(AddressLineTest, OtherLinesStayAsTheyAre) {
  const QImage plain = View->grab().toImage();
  for (int i : {1, 5, 6, 7}) {
    SCOPED_TRACE(i);
    Drag({0, View->LineRect(i).center().y()},
         {View->viewport()->width() - 1, View->LineRect(i).center().y()});
    DoubleClick(After(i, QStringLiteral("St")));
    EXPECT_EQ(View->SelectedText(), QString());
    EXPECT_TRUE(View->grab().toImage() == plain);
  }
  // With no selection, Ctrl+C leaves the clipboard as it was.
  CtrlC();
  EXPECT_EQ(Clipboard(), "before");

  DoubleClick(InTheAddress());
  EXPECT_FALSE(View->grab().toImage() == plain) << "the selection is drawn";
  // A click on another line drops the selection, and the view returns to its plain image.
  Click(View->LineRect(5).center());
  EXPECT_EQ(View->SelectedText(), QString());
  EXPECT_TRUE(View->grab().toImage() == plain);

  DoubleClick(InTheAddress());
  // A new address also drops the selection, so Ctrl+C copies nothing.
  Model.ShowAddress("198.51.100.1");
  Show();
  EXPECT_EQ(View->SelectedText(), QString());
  CtrlC();
  EXPECT_EQ(Clipboard(), "before");
}

// The logo: 237 x 60 without transparency, and nothing stray beside the wordmark: the lettering
// below the name ends where the name ends, and the emblem's bright cyan is found only in the
// emblem.
TEST(Logo, SizeAndNothingStrayBesideTheWordmark) {
  // Loaded from the Qt resource system; a null image means the resource is absent.
  const QImage file(QStringLiteral(":/images/logo.png"));
  ASSERT_FALSE(file.isNull());
  EXPECT_EQ(file.size(), QSize(237, 60));
  EXPECT_FALSE(file.hasAlphaChannel());
  const QImage logo = file.convertToFormat(QImage::Format_RGB32);

  // Columns 0 to 59 count as the emblem; the stray-ink checks look only to the right of it.
  constexpr int EmblemRight = 60;
  // The rightmost column with ink (anything not near white) among rows [top, bottom).
  const auto inkRight = [&](int top, int bottom) {
    int right = -1;
    for (int y = top; y < bottom; ++y) {
      for (int x = EmblemRight; x < logo.width(); ++x) {
        // Any pixel with a grey level below 200 counts as ink.
        if (qGray(logo.pixel(x, y)) < 200) right = std::max(right, x);
      }
    }
    return right;
  };
  // Rows 0 to 37 hold the name; rows from 38 down hold the lettering below it.
  const int name_right = inkRight(0, 38);
  const int below_right = inkRight(38, logo.height());
  ASSERT_GT(name_right, EmblemRight);
  // The lettering must end within two pixels past the name's right edge and no more than eight
  // pixels short of it.
  EXPECT_LE(below_right, name_right + 2);
  EXPECT_GE(below_right, name_right - 8);  // the tag spans the name

  int cyan = 0;
  for (int y = 0; y < logo.height(); ++y) {
    for (int x = EmblemRight; x < logo.width(); ++x) {
      const QColor c = logo.pixelColor(x, y);
      // Strong blue and green with little red is taken as the emblem's cyan, which must not appear
      // anywhere right of the emblem.
      if (c.blue() > 200 && c.green() > 120 && c.red() < 120) ++cyan;
    }
  }
  EXPECT_EQ(cyan, 0);
}

}  // namespace
}  // namespace pelmiro

#include "StatusListViewTest.moc"
