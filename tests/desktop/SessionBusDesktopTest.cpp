// The real program on a session bus of its own (dbus-run-session) beside a virtual display, with
// our stand-ins of a tray's StatusNotifierWatcher and of a notification server (dbus_stubs): the
// item it registers there, a click sent as Activate, and the notices it sends to the server. The
// program's state is read from its trace (PELMIRO_TRACE), what it sent from the stand-ins' record.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "FakeService.h"
#include "MemoryAutostart.h"
#include "ProgramFolder.h"
#include "ScratchDir.h"
#include "StubBus.h"
#include "XSession.h"
#include "common/IpText.h"
#include "settings/SettingsHandler.h"

namespace pelmiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TChildProcess;
using test::TFakeReply;
using test::TFakeRequest;
using test::TFakeService;
using test::TProgramFolder;
using test::TXSession;
using Clock = std::chrono::steady_clock;

constexpr const char* Title = "Qinsor Pelmiro";
constexpr const char* ItemPath = "/StatusNotifierItem";
constexpr const char* ItemInterface = "org.kde.StatusNotifierItem";
constexpr auto Patience = 30s;  // only reached when something is wrong
constexpr auto Settling = 400ms;
constexpr auto Poll = 40ms;

// One Notify call as the stand-in server received it.
struct TNotifyCall {
  unsigned Id = 0;
  std::string App;
  unsigned Replaces = 0;
  std::string Icon;
  std::string Summary;
  std::string Body;
  std::string Hints;
  std::string Timeout;
};

class SessionBusDesktop : public testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = TXSession::Missing(false);
    if (!missing.empty()) GTEST_SKIP() << missing;
    const std::string bus = test::TStubBus::Missing();
    if (!bus.empty()) GTEST_SKIP() << bus;
    test::TXSessionOptions options;
    options.WindowManager = false;  // no tray of the X desktop: only the bus's
    session_ = std::make_unique<TXSession>(options);
    // The installed icon, where the icon theme looks for it.
    const std::string icons = data_.File("icons/hicolor/48x48/apps");
    fs::create_directories(icons);
    fs::copy_file(PELMIRO_ICON48, icons + "/" + PELMIRO_APP_ID + ".png");
  }

  // A private session bus with the stand-ins asked for (--watcher, --notifications).
  void StartBus(const std::vector<std::string>& names) {
    bus_ = std::make_unique<test::TStubBus>(PELMIRO_DBUS_STUBS, names, data_.Path());
    address_ = bus_->Address();
  }

  TChildProcess::TEnv Env() const {
    TChildProcess::TEnv env = program_->Env(true);
    for (const auto& entry : session_->Env()) env.push_back(entry);
    env.emplace_back("DBUS_SESSION_BUS_ADDRESS", address_);
    env.emplace_back("XDG_DATA_DIRS", data_.Path() + ":/usr/share");
    env.emplace_back("XDG_CURRENT_DESKTOP", "");
    return env;
  }

  void StartProgram(const std::vector<std::string>& args = {}) {
    TChildProcess::TEnv env = Env();
    env.emplace_back("PELMIRO_TRACE", "1");
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", program_->Exe()};
    argv.insert(argv.end(), args.begin(), args.end());
    program_run_ = std::make_unique<TChildProcess>(argv, env);
  }

  // A second start, which the running program answers with a notice.
  void SecondStart() {
    TChildProcess second({program_->Exe()}, Env());
    ASSERT_EQ(second.Wait(static_cast<int>(Patience / 1ms)), 0);
  }

  // Reads what the stand-ins recorded so far.
  void ReadRecord() {
    for (std::optional<std::vector<std::string>> record; (record = bus_->ReadRecord(0));) {
      const std::vector<std::string>& f = *record;
      if (f[0] == "item" && f.size() == 3) items_.push_back(f[1]);
      if (f[0] == "notify" && f.size() == 10)
        notices_.push_back({static_cast<unsigned>(std::stoul(f[1])), f[2],
                            static_cast<unsigned>(std::stoul(f[3])), f[4], f[5], f[6], f[8], f[9]});
    }
  }

  // Reads the program's trace so far.
  const std::string& Trace() {
    for (std::optional<std::string> line; (line = program_run_->ReadLine(0));)
      trace_ += *line + "\n";
    return trace_;
  }
  int TraceCount(const std::string& line) {
    const std::string& trace = Trace();
    int count = 0;
    for (auto at = trace.find(line + "\n"); at != std::string::npos;
         at = trace.find(line + "\n", at + 1))
      if (at == 0 || trace[at - 1] == '\n') ++count;
    return count;
  }

  bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + Patience;
    while (Clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(Poll);
    }
    return false;
  }

  // Waits until the window's toggle has run `count` times in all, and no more for a while.
  testing::AssertionResult TogglesSettleAt(int count) {
    const auto toggles = [this] {
      return TraceCount("WindowHidden=1") + TraceCount("WindowHidden=0");
    };
    if (!WaitUntil([&] { return toggles() >= count; }))
      return testing::AssertionFailure() << "toggled " << toggles() << " times\n" << trace_;
    std::this_thread::sleep_for(Settling);
    if (toggles() != count)
      return testing::AssertionFailure() << "toggled " << toggles() << " times\n" << trace_;
    return testing::AssertionSuccess();
  }

  // Runs the stand-ins' client with `args`; its output, or "error ..." when it failed.
  std::string Stubs(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {PELMIRO_DBUS_STUBS};
    argv.insert(argv.end(), args.begin(), args.end());
    TChildProcess client(argv, {{"DBUS_SESSION_BUS_ADDRESS", address_}});
    std::string out = client.ReadAll(static_cast<int>(Patience / 1ms));
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  bool ViewableWindow() const {
    for (const std::string& window : session_->FindWindows(Title)) {
      const auto info = session_->Run({"xwininfo", "-id", window}, 5000);
      if (info && info->find("Map State: IsViewable") != std::string::npos) return true;
    }
    return false;
  }

  // The notices that a second start brings, as the server received them.
  std::vector<TNotifyCall> InstanceNotices() {
    ReadRecord();
    std::vector<TNotifyCall> found;
    for (const TNotifyCall& call : notices_)
      if (call.Body == "Программа уже запущена!") found.push_back(call);
    return found;
  }

  // Every notice names the program, its icon and desktop entry, and replaces the one before it.
  void ExpectEachReplacesTheLast() {
    ReadRecord();
    unsigned last = 0;
    for (const TNotifyCall& call : notices_) {
      SCOPED_TRACE(call.Summary + ": " + call.Body);
      EXPECT_EQ(call.App, "Qinsor Pelmiro");
      EXPECT_EQ(call.Icon, PELMIRO_APP_ID);
      EXPECT_EQ(call.Replaces, last);
      if (last != 0) {
        EXPECT_EQ(call.Id, last);
      }
      EXPECT_EQ(call.Hints.rfind(std::string("desktop-entry=s:") + PELMIRO_APP_ID + ";", 0), 0u)
          << call.Hints;
      EXPECT_EQ(call.Timeout, "3000");
      last = call.Id;
    }
  }

  std::unique_ptr<TXSession> session_;
  test::TScratchDir data_;
  std::unique_ptr<TProgramFolder> program_ = std::make_unique<TProgramFolder>(PELMIRO_EXE);
  std::unique_ptr<test::TStubBus> bus_;
  std::string address_;
  std::unique_ptr<TChildProcess> program_run_;
  std::string trace_;
  std::vector<std::string> items_;
  std::vector<TNotifyCall> notices_;
};

// A panel of that kind sends a click on the icon as Activate: each toggles the window once. The
// item names the installed icon, so that the panel draws it at its own size. A notice, which
// such a tray does not show itself, goes to the notification server.
TEST_F(SessionBusDesktop, StatusNotifierTrayActivateTogglesAndNoticesGoToTheServer) {
  StartBus({"--watcher", "--notifications"});
  StartProgram();
  ASSERT_TRUE(WaitUntil([this] {
    ReadRecord();
    return !items_.empty();
  })) << "no item registered\n"
      << Trace();
  const std::string item = items_[0];
  ASSERT_TRUE(session_->WaitForWindow(Title, Patience).has_value());
  ASSERT_TRUE(TogglesSettleAt(0));
  EXPECT_EQ(Stubs({"get", item, ItemPath, ItemInterface, "IconName"}), PELMIRO_APP_ID);

  ASSERT_EQ(Stubs({"call", item, ItemPath, ItemInterface, "Activate", "0", "0"}), "ok");
  ASSERT_TRUE(TogglesSettleAt(1));
  EXPECT_EQ(TraceCount("WindowHidden=1"), 1);
  EXPECT_TRUE(WaitUntil([this] { return !ViewableWindow(); })) << "the window is still shown";

  ASSERT_EQ(Stubs({"call", item, ItemPath, ItemInterface, "Activate", "0", "0"}), "ok");
  ASSERT_TRUE(TogglesSettleAt(2));
  EXPECT_EQ(TraceCount("WindowHidden=0"), 1);
  EXPECT_TRUE(WaitUntil([this] { return ViewableWindow(); })) << "the window did not come back";

  // A warning, at normal urgency; each notice replaces the program's previous one.
  SecondStart();
  ASSERT_TRUE(WaitUntil([this] { return InstanceNotices().size() == 1; })) << Trace();
  SecondStart();
  ASSERT_TRUE(WaitUntil([this] { return InstanceNotices().size() == 2; })) << Trace();
  const TNotifyCall notice = InstanceNotices()[1];
  EXPECT_EQ(notice.Summary, "Информация");
  EXPECT_EQ(notice.Hints, std::string("desktop-entry=s:") + PELMIRO_APP_ID + ";urgency=y:1");
  ExpectEachReplacesTheLast();
}

// With neither a tray nor a notification server, a notice is dropped and the program goes on.
TEST_F(SessionBusDesktop, WithoutTrayOrServerNoticesAreDropped) {
  StartBus({});
  StartProgram();
  ASSERT_TRUE(session_->WaitForWindow(Title, Patience).has_value());
  SecondStart();
  EXPECT_TRUE(WaitUntil([this] { return Trace().find("notice dropped") != std::string::npos; }))
      << trace_;
  SecondStart();  // still answers
}

// No tray at all: the results of one run go to the notification server. One domain's wrong
// password is an error (critical), which the others' successes, coming milliseconds later, do not
// replace at once: only the newest of them follows it, once its display time is over.
TEST_F(SessionBusDesktop, WithoutTrayARunsErrorIsNotReplacedBySuccesses) {
  std::unique_ptr<TFakeService> service;
  try {
    service = std::make_unique<TFakeService>(
        [](const TFakeRequest& request, int) {
          const bool wrong = request.Body.find("bad.example") != std::string::npos;
          return TFakeReply::Text(200, std::string(wrong ? "ERROR DOMAIN PASSWORD" : "UPDATE OK") +
                                           "\r\n203.0.113.7\r\n\r\nx y\r\n");
        },
        PELMIRO_LOOPBACK_PORT);
  } catch (const std::exception&) {
    GTEST_SKIP() << "port " << PELMIRO_LOOPBACK_PORT << " on 127.0.0.1 is taken";
  }
  program_ = std::make_unique<TProgramFolder>(PELMIRO_LOOPBACK_EXE);
  {
    test::TMemoryAutostart autostart;
    TSettingsHandler settings(program_->Path(), program_->Exe(), autostart);
    // The wrong password first: the turns run in the list's order, so five successes follow it.
    settings.Domains = {"bad.example", "b.example", "c.example",
                        "d.example",   "e.example", "f.example"};
    settings.Passwords = {"x", "y", "z", "w", "v", "u"};
    settings.ShowNotifiesInTray = true;
    settings.PrevIpAddr = kNoAddress;
    settings.Save();
  }
  StartBus({"--notifications"});
  StartProgram({"-u"});
  ASSERT_TRUE(WaitUntil([&] { return service->Requests().size() >= 6; }));
  // The exchanges took their turns in the list's order.
  const std::vector<TFakeRequest> made = service->Requests();
  std::size_t successesAfter = 0;
  bool errorSeen = false;
  for (const TFakeRequest& request : made) {
    if (request.Body.find("bad.example") != std::string::npos)
      errorSeen = true;
    else if (errorSeen)
      ++successesAfter;
  }
  ASSERT_EQ(successesAfter, 5u);
  const auto runNotices = [&] {
    ReadRecord();
    std::vector<TNotifyCall> run;
    for (const TNotifyCall& call : notices_)
      if (call.Summary.find(".example") != std::string::npos) run.push_back(call);
    return run;
  };
  const auto errorAt = [](const std::vector<TNotifyCall>& run) {
    for (std::size_t i = 0; i < run.size(); ++i)
      if (run[i].Summary == "Ошибка: bad.example") return i;
    return run.size();
  };
  // Once the error's display time is over, the newest success follows it.
  ASSERT_TRUE(WaitUntil([&] {
    const auto run = runNotices();
    return errorAt(run) + 1 < run.size();
  })) << Trace();
  std::this_thread::sleep_for(Settling);
  const std::vector<TNotifyCall> run = runNotices();
  const std::size_t error = errorAt(run);
  EXPECT_EQ(run[error].Body, "Неверная пара домен/пароль");
  EXPECT_NE(run[error].Hints.find("urgency=y:2"), std::string::npos) << run[error].Hints;
  EXPECT_EQ(run.size() - error - 1, 1u) << Trace();
  EXPECT_NE(run.back().Hints.find("urgency=y:1"), std::string::npos) << run.back().Hints;
  ExpectEachReplacesTheLast();
}

}  // namespace
}  // namespace pelmiro
