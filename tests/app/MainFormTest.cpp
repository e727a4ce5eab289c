#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>

#include "FakeClock.h"
#include "FakeService.h"
#include "FormKit.h"
#include "common/Cp1251.h"
#include "common/IpText.h"
#include "common/Texts.h"
#include "ui/About.h"
#include "ui/QtText.h"
#include "ui/SettingsForm.h"
#include "ui/StatusListView.h"

namespace pelmiro {
namespace {

using test::TFormKit;
using test::TNotice;

constexpr std::int32_t Loopback1 = 2130706433;  // reads 1.0.0.127: first octet in the low byte

// ---- The first showing ----

struct TStartCase {
  const char* name;
  std::int32_t prev;
  std::vector<std::string> args;
  bool addressFails = false;
  const char* box = nullptr;  // expected box text (UTF-8), or none
  bool timer = false;         // the start-up timer is running afterwards
  const char* current = "10.0.0.5";
};

void PrintTo(const TStartCase& c, std::ostream* os) { *os << c.name; }

class StartUp : public testing::TestWithParam<TStartCase> {};

TEST_P(StartUp, ComparesTheAddressAndStartsWhatIsDue) {
  const TStartCase& c = GetParam();
  TFormKit kit;
  kit.Local.Addresses = {"127.0.0.1", "10.0.0.5", "192.168.1.2"};
  kit.Local.Fail = c.addressFails;
  test::WriteFileBytes(kit.Dir.File("pelmi.patterns"), "# the provider's range\n10.\n");
  auto form = kit.Make(c.args);
  form->Settings().PrevIpAddr = c.prev;

  form->FormShow();

  if (c.box) {
    ASSERT_EQ(kit.Boxes.size(), 1u);
    EXPECT_EQ(Cp1251ToUtf8(kit.Boxes[0].first), c.box);
    EXPECT_EQ(kit.Boxes[0].second, text::kInfoTitle);
    EXPECT_EQ(kit.Events, (std::vector<std::string>{"box", "monitor"}))
        << "the monitor starts after the box is closed";
  } else {
    EXPECT_TRUE(kit.Boxes.empty());
    EXPECT_EQ(kit.Events, std::vector<std::string>{"monitor"});
  }
  EXPECT_EQ(kit.Monitors, 1);
  EXPECT_EQ(kit.Runs, 0) << "runs come from the timer only";
  EXPECT_EQ(form->UpdateTimer().isActive(), c.timer);
  EXPECT_EQ(form->Address().CurrentIp(), c.current);
  const std::string line = form->StatusList().Lines()[3];
  if (*c.current)
    EXPECT_EQ(line, text::kAddressPrefix + c.current);
  else
    EXPECT_EQ(line, text::kInitialAddress) << "the address line stays as it was";
  EXPECT_TRUE(kit.Errors.empty());
}

const char* const ChangedBox =
    "Со времени последнего запуска программы ваш IP адрес изменился\r\n"
    "c 1.0.0.127 на 10.0.0.5. Обновляем.";

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUp,
    testing::Values(
        TStartCase{"Changed", Loopback1, {}, false, ChangedBox, true},
        TStartCase{"Same", TextToIpAddr("10.0.0.5"), {}, false, nullptr, false},
        TStartCase{"NoneStored", kNoAddress, {}, false, nullptr, false},
        TStartCase{"SwitchAndChanged", Loopback1, {"-u"}, false, ChangedBox, true},
        TStartCase{"SwitchAlone", TextToIpAddr("10.0.0.5"), {"-u"}, false, nullptr, true},
        TStartCase{"SwitchUpperCase", TextToIpAddr("10.0.0.5"), {"-U"}, false, nullptr, false},
        TStartCase{"SwitchSlash", TextToIpAddr("10.0.0.5"), {"/u"}, false, nullptr, false},
        TStartCase{"SwitchSecond", TextToIpAddr("10.0.0.5"), {"x", "-u"}, false, nullptr, false},
        TStartCase{"AddressFails", Loopback1, {}, true, nullptr, false, ""},
        TStartCase{"AddressFailsWithSwitch", Loopback1, {"-u"}, true, nullptr, true, ""}),
    [](const testing::TestParamInfo<TStartCase>& param) { return std::string(param.param.name); });

TEST(StartUpTimer, FiresOnceAndRunsOneUpdate) {
  TFormKit kit;
  kit.Local.Addresses = {"10.0.0.5"};
  test::WriteFileBytes(kit.Dir.File("pelmi.patterns"), "10.\n");
  auto form = kit.Make({"-u"});
  form->Settings().PrevIpAddr = Loopback1;  // the box enables it, then "-u" again
  form->FormShow();

  QTimer& timer = form->UpdateTimer();
  EXPECT_EQ(timer.interval(), TMainForm::kUpdateTimerInterval);
  EXPECT_EQ(TMainForm::kUpdateTimerInterval, 800);
  EXPECT_TRUE(timer.isSingleShot());
  ASSERT_TRUE(timer.isActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return kit.Runs > 0; }, 10000));
  EXPECT_EQ(kit.Runs, 1);
  EXPECT_FALSE(timer.isActive());
  EXPECT_EQ(kit.Events, (std::vector<std::string>{"box", "monitor", "update"}));
}

TEST(StartUpTimer, IsNotEnabledByShowingAgain) {
  TFormKit kit;
  auto form = kit.Make({"-u"});
  form->show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return kit.Monitors > 0; }, 5000)) << "first showing";
  form->UpdateTimerTimer();  // as if it fired
  EXPECT_EQ(kit.Runs, 1);

  // Hiding to the tray and back repeats nothing of the first showing.
  form->TrayIconDblClick();
  form->TrayIconDblClick();
  form->FormShow();
  QCoreApplication::processEvents();
  EXPECT_EQ(kit.Monitors, 1);
  EXPECT_FALSE(form->UpdateTimer().isActive());
  EXPECT_EQ(kit.Runs, 1);
}

// The monitor starts its runs itself, with the run and the things the window's controls use.
TEST(MonitorRuns, StartTheRunOfTheControlsWithTheWorkersClientAndTheWindowsReports) {
  TFormKit kit;
  auto form = kit.Make();
  form->FormShow();
  ASSERT_TRUE(kit.Monitor);
  kit.Monitor->StartRun();
  EXPECT_EQ(kit.Runs, 1);
  EXPECT_EQ(kit.RunHttp, &kit.Made.back()->Http) << "not the address query's client";
  EXPECT_EQ(kit.RunReports, form.get());
  EXPECT_EQ(&kit.Monitor->Settings, &form->Settings());
  EXPECT_EQ(&kit.Monitor->MainThread, &form->MainThread());

  QTest::mouseClick(form->bUpdate(), Qt::LeftButton);
  EXPECT_EQ(kit.Runs, 2);
  EXPECT_EQ(kit.RunHttp, &kit.Made.back()->Http);
}

// ---- Creation ----

TEST(Creation, FirstRunWritesTheDefaultsAndReadsThePatterns) {
  TFormKit kit;
  test::WriteFileBytes(kit.Dir.File("pelmi.patterns"), "# comment\n\n85.\n10.0.\n");
  auto form = kit.Make();
  EXPECT_TRUE(kit.Errors.empty());
  EXPECT_NE(test::ReadFileBytes(kit.Dir.File("pelmi.ini")).find("PrevIpAddr=-1"),
            std::string::npos);
  EXPECT_EQ(form->Settings().AddressPatterns, (std::vector<std::string>{"85.", "10.0."}));
  EXPECT_EQ(form->windowTitle(), "Qinsor Pelmiro");

  // Before the first showing: the six fixed lines only.
  EXPECT_EQ(form->lbInfo()->LineCount(), 6);
  form->FormShow();
  EXPECT_EQ(form->lbInfo()->LineCount(), 7) << "the placeholder entry gives the hint line";
}

TEST(Creation, SettingsThatCannotBeWrittenShowTheErrorAndTheWindowGoesOn) {
  TFormKit kit;
  kit.Folder = kit.Dir.Path() + "missing/";
  auto form = kit.Make();
  ASSERT_EQ(kit.Errors.size(), 1u);
  EXPECT_NE(kit.Errors[0].find("pelmi.ini"), std::string::npos) << kit.Errors[0];
  form->FormShow();
  EXPECT_EQ(kit.Monitors, 1);
}

// Files far larger than any the program writes (or anyone types) are told at the start, naming
// them, and not read: the start goes on without them, and the settings file is not saved over.
TEST(Creation, FilesTooLargeToReadAreToldAndTheWindowGoesOn) {
  TFormKit kit;
  const std::string ini = kit.Dir.File("pelmi.ini");
  const std::string patterns = kit.Dir.File("pelmi.patterns");
  test::WriteFileBytes(ini, "[Config]\nPrevIpAddr=-1\n");
  test::WriteFileBytes(patterns, "10.\n");
  // Holes: files of that size that cost no disk space.
  ASSERT_EQ(truncate(ini.c_str(), 16 << 20 | 1), 0);
  ASSERT_EQ(truncate(patterns.c_str(), 64 << 10 | 1), 0);
  const std::string before = test::ReadFileBytes(ini);

  auto form = kit.Make();
  EXPECT_EQ(kit.Errors, (std::vector<std::string>{
                            "Unable to read " + ini + ": the file is larger than 16 MiB",
                            "Unable to read " + patterns + ": the file is larger than 64 KiB"}));
  EXPECT_TRUE(form->Settings().AddressPatterns.empty());
  form->FormShow();
  EXPECT_EQ(kit.Monitors, 1);
  EXPECT_EQ(test::ReadFileBytes(ini), before);
}

TEST(Creation, LayoutOfTheWindow) {
  TFormKit kit;
  auto form = kit.Make();
  EXPECT_EQ(form->size(), QSize(465, 401));
  EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "fixed size";
  EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(form->lbInfo()->geometry(), QRect(8, 8, 449, 354));
  struct {
    QPushButton* button;
    QRect where;
    const char* caption;
  } const buttons[] = {
      {form->bInfo(), QRect(8, 368, 90, 25), "О программе"},
      {form->bSettings(), QRect(103, 368, 90, 25), "Настройки"},
      {form->bUpdate(), QRect(367, 368, 90, 25), "Обновить IP"},
  };
  for (const auto& b : buttons) {
    EXPECT_EQ(b.button->geometry(), b.where) << b.caption;
    EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
    EXPECT_EQ(b.button->iconSize(), QSize(16, 16));
    EXPECT_FALSE(b.button->icon().isNull()) << b.caption;
    EXPECT_LE(TMainForm::CaptionWidth(*b.button), b.button->width()) << "the caption is not cut";
    EXPECT_GE(b.button->font().pointSizeF(), 6.5);
  }
  EXPECT_FALSE(form->windowIcon().isNull());
}

// Whether any image-format plugin of the toolkit is mapped into this process.
bool ImageFormatPluginLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/imageformats/") != std::string::npos) return true;
  }
  return false;
}

TEST(Creation, PicturesAreReadWithoutTheImageFormatPlugins) {
  // Each test runs in a process of its own under ctest; run together, an earlier test may have
  // loaded them already.
  if (ImageFormatPluginLoaded()) GTEST_SKIP() << "loaded before this test";
  TFormKit kit;
  auto form = kit.Make();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->AboutBox();
  form->SettingsDialog();
  EXPECT_FALSE(form->windowIcon().isNull());
  EXPECT_FALSE(form->SettingsDialogIfMade()->findChild<QPushButton*>("bSave")->icon().isNull());
  EXPECT_FALSE(ImageFormatPluginLoaded());
}

// ---- Reports ----

TEST(Reports, NotifyCutsTextAndTitleAndObeysTheSwitch) {
  TFormKit kit;
  auto form = kit.Make();
  form->Settings().ShowNotifiesInTray = true;
  form->Notify("short", "title", nkInformation);
  ASSERT_EQ(kit.Tray.Notices.size(), 1u);
  EXPECT_EQ(kit.Tray.Notices[0], (TNotice{"short", "title", nkInformation}));

  // At most six rows: later line breaks (CR LF, CR or LF, each one break) show as blanks.
  kit.Tray.Notices.clear();
  form->Notify("a\r\nb\nc\rd\n\ne\r\nf\ng\r\n", "t", nkInformation);
  form->Notify("IP 1.2.3.4\r\n", "t", nkInformation);
  ASSERT_EQ(kit.Tray.Notices.size(), 2u);
  EXPECT_EQ(kit.Tray.Notices[0].Text, "a\r\nb\nc\rd\n\ne f g ");
  EXPECT_EQ(kit.Tray.Notices[1].Text, "IP 1.2.3.4\r\n");

  form->Settings().ShowNotifiesInTray = false;
  form->Notify("nothing", "shown", nkWarning);
  form->Settings().ShowNotifiesInTray = true;
  EXPECT_EQ(kit.Tray.Notices.size(), 2u) << "nothing shown, nothing kept for later";

  // (Last: an error keeps the screen for a while, see below.)
  const std::string longText(300, '\xFF');   // "я" in the system's code page
  const std::string longTitle(100, '\xC0');  // "А"
  form->Notify(longText, longTitle, nkError);
  ASSERT_EQ(kit.Tray.Notices.size(), 3u);
  EXPECT_EQ(kit.Tray.Notices[2].Text, QString(255, QChar(0x044F)));
  EXPECT_EQ(kit.Tray.Notices[2].Title, QString(63, QChar(0x0410)));
  EXPECT_EQ(kit.Tray.Notices[2].Kind, nkError);
}

// One run of four domains, the second with a wrong password, reports 11 ms apart: the error is
// not replaced by the next domain's success at once; the last success follows once the error's
// display time is over. Notices switched off meanwhile drop what waited.
TEST(Reports, AnErrorNoticeIsNotReplacedAtOnceBySuccesses) {
  test::TFakeClock clock;
  TFormKit kit;
  kit.Clock = &clock;
  auto form = kit.Make();
  form->Settings().ShowNotifiesInTray = true;
  const auto notice = [&](const char* title, int kind) {
    form->Notify("text", title, kind);
    clock.Advance(std::chrono::milliseconds(11));
  };
  notice("a", nkInformation);
  notice("b", nkError);
  notice("c", nkInformation);
  notice("d", nkInformation);
  ASSERT_EQ(kit.Tray.Notices.size(), 2u);
  EXPECT_EQ(kit.Tray.Notices[1], (TNotice{"text", "b", nkError}));
  ASSERT_TRUE(form->NoticeTimer().isActive()) << "the last success waits";

  clock.Advance(std::chrono::milliseconds(3000));
  form->NoticeTimer().start(0);  // its time has come on the test's clock
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->NoticeTimer().isActive(); }, 10000));
  ASSERT_EQ(kit.Tray.Notices.size(), 3u);
  EXPECT_EQ(kit.Tray.Notices[2], (TNotice{"text", "d", nkInformation}));

  notice("e", nkError);
  notice("f", nkInformation);
  form->Settings().ShowNotifiesInTray = false;
  clock.Advance(std::chrono::milliseconds(3000));
  form->NoticeTimer().start(0);  // its time has come on the test's clock
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->NoticeTimer().isActive(); }, 10000));
  EXPECT_EQ(kit.Tray.Notices.size(), 4u) << "switched off: what waited is not shown";
}

TEST(Reports, LinesFollowTheSettings) {
  TFormKit kit;
  auto form = kit.Make();
  form->Settings().ReplaceEntries({"alpha.example", text::DomainPlaceholder, "beta.example"},
                                  {"a", "b", "c"});
  form->RebuildDomainLines();
  EXPECT_EQ(form->lbInfo()->LineCount(), 8);
  form->SetDomainStatus(2, text::kOkStatus);
  EXPECT_EQ(form->StatusList().Lines()[7],
            "<font color=\"#03C4FC\">beta.example</font>: " + text::kOkStatus);
  const auto before = form->StatusList().Lines();
  form->SetDomainStatus(1, text::kOkStatus);  // a placeholder has no line
  form->SetDomainStatus(9, text::kOkStatus);  // no such entry
  EXPECT_EQ(form->StatusList().Lines(), before);
  form->ShowAddress("1.2.3.4");
  EXPECT_EQ(form->lbInfo()->LineText(3), "IP адрес: 1.2.3.4");
}

// A run against a service that cannot be reached, with real workers: each domain's line ends in
// the error colour with the time, and the run gives one notice.
TEST(Reports, AFailedRunShowsInTheDomainLinesAndOneNotice) {
  test::TFakeClock clock;
  clock.SetTimeOfDay(14, 32);
  TFormKit kit;  // its service, 127.0.0.1:1, refuses every connection
  kit.RealRuns = true;
  kit.Clock = &clock;
  auto form = kit.Make();
  form->Settings().ReplaceEntries({"alpha.example", "beta.example"}, {"a", "b"});
  form->Settings().ShowNotifiesInTray = true;
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  form->RebuildDomainLines();

  QTest::mouseClick(form->bUpdate(), Qt::LeftButton);

  const QString failed = QString::fromUtf8(": нет связи с сервером (14:32)");
  TStatusListView* list = form->lbInfo();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return list->LineText(6).endsWith(failed) && list->LineText(7).endsWith(failed); },
      20000));
  { const std::lock_guard workersDone(form->UpdateLock()); }
  QCoreApplication::processEvents();
  EXPECT_EQ(list->LineText(6), "alpha.example" + failed);
  EXPECT_EQ(list->LineText(7), "beta.example" + failed);
  EXPECT_EQ(form->StatusList().Lines()[6],
            "<font color=\"#03C4FC\">alpha.example</font>: <font color=\"clRed\">" +
                text::kUnreachableFailure + " (14:32)</font>");
  ASSERT_EQ(kit.Tray.Notices.size(), 1u);
  EXPECT_EQ(kit.Tray.Notices[0],
            (TNotice{FromCp1251(text::kUnreachableNotice), QString::fromUtf8("Ошибка"), nkError}));
}

// ---- Buttons and the address link: real clicks ----

TEST(Controls, UpdateButtonStartsARun) {
  TFormKit kit;
  auto form = kit.Make();
  form->show();
  QTest::mouseClick(form->bUpdate(), Qt::LeftButton);
  EXPECT_EQ(kit.Runs, 1);
}

// Clicks `button` and reports which modal window came up (closing it again).
QWidget* ModalShownBy(QPushButton* button) {
  QWidget* seen = nullptr;
  QTimer::singleShot(0, [&seen] {
    seen = QApplication::activeModalWidget();
    if (seen) seen->close();
  });
  QTest::mouseClick(button, Qt::LeftButton);
  return seen;
}

TEST(Controls, InfoAndSettingsButtonsShowTheirDialogsModally) {
  TFormKit kit;
  auto form = kit.Make();
  form->show();
  // Made when first asked for, then the same dialog every time, owned by the window.
  EXPECT_EQ(form->AboutBoxIfMade(), nullptr);
  EXPECT_EQ(form->SettingsDialogIfMade(), nullptr);
  for (int click = 0; click < 2; ++click) {
    QWidget* about = ModalShownBy(form->bInfo());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about, form->AboutBoxIfMade());
    EXPECT_EQ(about->parentWidget(), form.get());
    QWidget* settings = ModalShownBy(form->bSettings());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings, form->SettingsDialogIfMade());
    EXPECT_EQ(settings->parentWidget(), form.get());
  }
  EXPECT_EQ(kit.Runs, 0);
}

TEST(Controls, AddressLinkAsksTheServiceOrShowsTheBox) {
  test::TFakeService service({test::TFakeReply::Text(200, "203.0.113.7")});
  TFormKit kit;
  kit.ServiceHost = service.HostPort();
  auto form = kit.Make();
  form->Settings().ShowNotifiesInTray = true;
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  TStatusListView* list = form->lbInfo();

  form->ShowAddress("?" + text::kQueryLinkSuffix);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->LinkRect(3, 0).center());
  EXPECT_EQ(form->Address().CurrentIp(), "203.0.113.7");
  EXPECT_EQ(form->StatusList().Lines()[3],
            text::kAddressPrefix + "203.0.113.7" + text::kQueryLinkSuffix);
  ASSERT_EQ(kit.Tray.Notices.size(), 1u);
  EXPECT_EQ(kit.Tray.Notices[0].Kind, nkInformation);
  EXPECT_TRUE(kit.Boxes.empty());

  // Another anchor does nothing.
  form->lbInfoAnchorClick(3, "GETIP");
  EXPECT_EQ(service.Requests().size(), 1u);

  // The service gone: the box, and nothing else changes.
  TFormKit offline;
  auto lonely = offline.Make();
  lonely->show();
  lonely->ShowAddress("?" + text::kQueryLinkSuffix);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(lonely.get()));
  const auto before = lonely->StatusList().Lines();
  QTest::mouseClick(lonely->lbInfo()->viewport(), Qt::LeftButton, {},
                    lonely->lbInfo()->LinkRect(3, 0).center());
  ASSERT_EQ(offline.Boxes.size(), 1u);
  EXPECT_EQ(offline.Boxes[0],
            (std::pair<std::string, std::string>{text::kServerUnreachable, text::kInfoTitle}));
  EXPECT_EQ(lonely->StatusList().Lines(), before);
  EXPECT_TRUE(offline.Tray.Notices.empty());
}

// Users copy their address from the address line: a double-click selects it and Ctrl+C copies
// it. The line's link still asks the service.
TEST(Controls, TheAddressCanBeSelectedAndCopied) {
  TFormKit kit;
  auto form = kit.Make();
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  form->ShowAddress("192.0.2.7" + text::kQueryLinkSuffix);
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  TStatusListView* list = form->lbInfo();
  const QPoint address(
      2 + QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("IP адрес: 19")),
      list->LineRect(3).center().y());

  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, address);
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "192.0.2.7");

  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->LinkRect(3, 0).center());
  ASSERT_EQ(kit.Boxes.size(), 1u) << "the link did not reach the window";
  EXPECT_EQ(kit.Boxes[0].first, text::kServerUnreachable);
}

TEST(Controls, AHugeAddressReplyKeepsTheAddressLineShort) {
  const std::string body(THttpClient::kMaxReplyBytes, '7');
  test::TFakeService service({test::TFakeReply::Text(200, body)});
  TFormKit kit;
  kit.ServiceHost = service.HostPort();
  auto form = kit.Make();
  form->Settings().ShowNotifiesInTray = true;
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

  form->lbInfoAnchorClick(3, "getip");

  EXPECT_TRUE(form->Address().CurrentIp() == body);
  ASSERT_LT(form->lbInfo()->LineText(3).size(), 200);
  EXPECT_EQ(form->lbInfo()->LineText(3), QString::fromUtf8("IP адрес: ") + QString(64, '7') +
                                             QChar(0x2026) +
                                             QString::fromUtf8("; узнать IP адрес"));
  ASSERT_EQ(kit.Tray.Notices.size(), 1u);
  EXPECT_EQ(kit.Tray.Notices[0].Text.size(), 255);
}

}  // namespace
}  // namespace pelmiro
