#include "ui/StatusListView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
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
  QStringList Opened;
 public slots:
  void Open(const QUrl& url) { Opened << url.toString(); }
};

namespace pelmiro {
namespace {

std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

}  // namespace
}  // namespace pelmiro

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
  void SetUp() override {
    for (const char* scheme : {"http", "https", "ftp", "mailto"}) {
      QDesktopServices::setUrlHandler(scheme, &Shell, "Open");
    }
    Window.setFont(QFont("Tahoma", 8));
    Window.resize(465, 401);
    View = new TStatusListView(&Window);
    View->setGeometry(8, 8, 449, 354);
    View->SetLinkColor(Qt::black);
    Model.RebuildDomainLines({"a.test", "", "b.test"});
    Show();
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    QApplication::processEvents();
  }
  void TearDown() override {
    for (const char* scheme : {"http", "https", "ftp", "mailto"}) {
      QDesktopServices::unsetUrlHandler(scheme);
    }
  }

  void Show() {
    View->SetLines(Model.Lines());
    QApplication::processEvents();
  }
  void Click(QPoint at) { QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, at); }
  void ClickLink(int line, int link = 0) {
    const QRect rect = View->LinkRect(line, link);
    ASSERT_FALSE(rect.isEmpty()) << "line " << line << " link " << link;
    Click(rect.center());
  }
  int Row() const { return View->fontMetrics().height(); }
  QImage Picture() const {
    return View->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  TShellRecorder Shell;
  QWidget Window;
  TStatusListView* View = nullptr;
  TStatusList Model{HomePageUrl(Host), DonationUrl(Host)};
};

TEST_F(StatusListViewTest, OtherLinksReachTheWindowWithTheirLineAndTargetAsWritten) {
  const std::vector<std::string> targets{"getip", "GetIp", "a b&amp;c\"d", W("узнать")};
  const std::vector<std::string> domains{text::DomainPlaceholder, "a.test", "b.test"};
  Model.RebuildDomainLines(domains);
  for (const std::string& target : targets) {
    Model.ShowAddress("1.2.3.4; <a href='" + target + "'>" + W("узнать") + "</a> IP");
    Model.SetDomainStatus(domains, 2, "<a href='" + target + "'>x</a>");
    Show();
    QSignalSpy anchors(View, &TStatusListView::AnchorClicked);
    QSignalSpy links(View, &TStatusListView::LinkClicked);
    QSignalSpy clicks(View, &TStatusListView::Clicked);
    ClickLink(3);
    ClickLink(7);
    ASSERT_EQ(anchors.size(), 2) << target;
    EXPECT_EQ(anchors[0], QVariantList({3, FromCp1251(target)}));
    EXPECT_EQ(anchors[1], QVariantList({7, FromCp1251(target)}));
    EXPECT_EQ(links.size(), 2);
    EXPECT_EQ(clicks.size(), 0);
  }
  EXPECT_TRUE(Shell.Opened.isEmpty());
}

TEST_F(StatusListViewTest, WebAndMailLinksOpenInTheShellAndNeverReachTheWindow) {
  const std::vector<std::string> domains{"a.test", "b.test"};
  Model.RebuildDomainLines(domains);
  Model.SetDomainStatus(domains, 0, "<a href=\"ftp://files.test/f\">f</a>");
  Model.SetDomainStatus(domains, 1, "<a href=\"mailto:me@qinsor.test\">m</a>");
  Show();
  QSignalSpy anchors(View, &TStatusListView::AnchorClicked);
  QSignalSpy links(View, &TStatusListView::LinkClicked);
  ClickLink(0);  // the logo
  ClickLink(1);  // the donation page
  ClickLink(6);
  ClickLink(7);
  EXPECT_EQ(Shell.Opened, QStringList({"http://qinsor.test/", "http://qinsor.test/donate",
                                       "ftp://files.test/f", "mailto:me@qinsor.test"}));
  EXPECT_EQ(anchors.size(), 0);
  EXPECT_EQ(links.size(), 4);
}

TEST_F(StatusListViewTest, ClicksOffLinksDoNothingButReportTheClick) {
  Model.ShowAddress("1.2.3.4" + text::QueryLinkSuffix);
  Show();
  QSignalSpy anchors(View, &TStatusListView::AnchorClicked);
  QSignalSpy links(View, &TStatusListView::LinkClicked);
  QSignalSpy clicks(View, &TStatusListView::Clicked);
  Click({4, View->LineRect(3).center().y()});  // "IP адрес" before the link
  Click(View->LineRect(2).center());           // an empty line
  Click({View->LinkRect(1, 0).right() + 40, View->LineRect(1).center().y()});  // beside a link
  Click({20, View->LineRect(8).bottom() + 30});  // below the last line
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
  Model.ShowAddress("1.2.3.4" + text::QueryLinkSuffix);
  Show();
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
  const std::string link = "; <a href=\"getip\">" + W("узнать") + "</a> IP";
  for (const std::string& reply :
       {std::string("198.51.100.7\r\n"), "1.2.3.4" + std::string(200000, '\n')}) {
    Model.ShowAddress(AddressLineText(reply) + link);
    Show();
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
  for (int i = 0; i < 40; ++i) tall += "<br>x";
  Model.ShowAddress(tall);
  Show();
  EXPECT_EQ(View->LineRect(3).height(), 255);

  View->resize(367, 59);
  View->SetFramed(false);
  QApplication::processEvents();
  EXPECT_EQ(View->LineRect(3).height(), View->viewport()->height());
}

TEST_F(StatusListViewTest, ScrollsWhenTheLinesDoNotFit) {
  std::vector<std::string> domains;
  for (int i = 0; i < 40; ++i) domains.push_back("d" + std::to_string(i) + ".test");
  Model.RebuildDomainLines(domains);
  Model.SetDomainStatus(domains, 39, "<a href=\"retry\">retry</a>");
  Show();
  QScrollBar* bar = View->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  QApplication::processEvents();
  EXPECT_EQ(View->LineRect(45).bottom(), View->viewport()->height() - 1);

  QSignalSpy anchors(View, &TStatusListView::AnchorClicked);
  ClickLink(45);
  ASSERT_EQ(anchors.size(), 1);
  EXPECT_EQ(anchors[0], QVariantList({45, QString("retry")}));
}

TEST_F(StatusListViewTest, DrawsOnWhiteWithLinksInTheLinkColour) {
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
  for (int y = heading.top(); y <= heading.bottom(); ++y) {
    EXPECT_EQ(image.pixel(0, y), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(1, y), qRgb(255, 255, 255));
  }
  bool inked = false;
  for (int y = heading.top(); y <= heading.bottom(); ++y) {
    for (int x = 2; x <= 4; ++x) inked = inked || image.pixel(x, y) != qRgb(255, 255, 255);
  }
  EXPECT_TRUE(inked);

  View->SetLinkColor(QColor(0, 0, 255));
  QApplication::processEvents();
  image = Picture();
  EXPECT_TRUE(hasPixel(image, donation, qRgb(0, 0, 255)));
  EXPECT_FALSE(hasPixel(image, View->LineRect(5), qRgb(0, 0, 255)));  // plain text stays black
}

TEST_F(StatusListViewTest, BorderCanBeSwitchedOff) {
  EXPECT_GT(View->frameWidth(), 0);
  View->SetFramed(false);
  EXPECT_EQ(View->frameWidth(), 0);
}

TEST_F(StatusListViewTest, FollowsTheFontAndDropsLinesThatAreGone) {
  const int before = View->LineRect(5).height();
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

// ---- The address line: its text can be selected and copied ----

class AddressLineTest : public StatusListViewTest {
 protected:
  void SetUp() override {
    StatusListViewTest::SetUp();
    View->SetSelectableLine(TStatusList::AddressLine);
    Model.ShowAddress("192.0.2.7" + text::QueryLinkSuffix);
    Show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  }

  // A point of line `i`, `text` into its text.
  QPoint After(int i, const QString& text) const {
    return {2 + QFontMetrics(View->font()).horizontalAdvance(text), View->LineRect(i).center().y()};
  }
  QPoint InTheAddress() const { return After(3, QStringLiteral("IP адрес: 192.0")); }
  void DoubleClick(QPoint at) { QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, at); }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(View->viewport(), Qt::LeftButton, {}, from);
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
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      opened = true;
      use(*menu);
      menu->close();
    });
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
         Drag({right, y3}, InTheAddress());
       },
       QStringLiteral(".2.7; узнать IP адрес")},
      // (Not at 0, 0: QTest takes a null point for the widget's middle.)
      {"drag from the address to above the line",
       [&] {
         Drag(InTheAddress(), {1, 1});
       },
       QStringLiteral("IP адрес: 192.0")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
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
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Копировать"));
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
  });
  DoubleClick(InTheAddress());
  ContextMenu(InTheAddress(), [](QMenu& menu) {
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_TRUE(menu.actions()[0]->isEnabled());
    menu.actions()[0]->trigger();
  });
  EXPECT_EQ(Clipboard(), "192.0.2.7");
  EXPECT_EQ(View->SelectedText(), "192.0.2.7") << "copying keeps the selection";
}

TEST_F(AddressLineTest, LinksInTheLineStillWork) {
  DoubleClick(InTheAddress());
  QSignalSpy anchors(View, &TStatusListView::AnchorClicked);
  ClickLink(3);
  ASSERT_EQ(anchors.size(), 1);
  EXPECT_EQ(anchors[0], QVariantList({3, QStringLiteral("getip")}));
  QTest::mouseMove(View->viewport(), View->LinkRect(3, 0).center());
  EXPECT_EQ(View->viewport()->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(View->viewport(), InTheAddress());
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
  CtrlC();
  EXPECT_EQ(Clipboard(), "before");

  DoubleClick(InTheAddress());
  EXPECT_FALSE(View->grab().toImage() == plain) << "the selection is drawn";
  Click(View->LineRect(5).center());
  EXPECT_EQ(View->SelectedText(), QString());
  EXPECT_TRUE(View->grab().toImage() == plain);

  DoubleClick(InTheAddress());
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
  const QImage file(QStringLiteral(":/images/logo.png"));
  ASSERT_FALSE(file.isNull());
  EXPECT_EQ(file.size(), QSize(237, 60));
  EXPECT_FALSE(file.hasAlphaChannel());
  const QImage logo = file.convertToFormat(QImage::Format_RGB32);

  constexpr int EmblemRight = 60;
  // The rightmost column with ink (anything not near white) among rows [top, bottom).
  const auto inkRight = [&](int top, int bottom) {
    int right = -1;
    for (int y = top; y < bottom; ++y) {
      for (int x = EmblemRight; x < logo.width(); ++x) {
        if (qGray(logo.pixel(x, y)) < 200) right = std::max(right, x);
      }
    }
    return right;
  };
  const int name_right = inkRight(0, 38);
  const int below_right = inkRight(38, logo.height());
  ASSERT_GT(name_right, EmblemRight);
  EXPECT_LE(below_right, name_right + 2);
  EXPECT_GE(below_right, name_right - 8);  // the tag spans the name

  int cyan = 0;
  for (int y = 0; y < logo.height(); ++y) {
    for (int x = EmblemRight; x < logo.width(); ++x) {
      const QColor c = logo.pixelColor(x, y);
      if (c.blue() > 200 && c.green() > 120 && c.red() < 120) ++cyan;
    }
  }
  EXPECT_EQ(cyan, 0);
}

}  // namespace
}  // namespace pelmiro

#include "StatusListViewTest.moc"
