// The address monitor in the real program on a virtual display, watched from outside through the
// requests that reach the service and the settings the program leaves behind.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "FakeService.h"
#include "LocalAddress.h"
#include "MemoryAutostart.h"
#include "PrivateNetwork.h"
#include "ProgramFolder.h"
#include "ScratchDir.h"
#include "TestInterface.h"
#include "common/IpText.h"
#include "settings/SettingsHandler.h"

namespace pelmiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::NonLoopbackAddress;
using test::TChildProcess;
using test::TFakeReply;
using test::TFakeService;
using test::TPrivateNetwork;
using test::TProgramFolder;
using test::TTestInterface;
using Clock = std::chrono::steady_clock;

constexpr const char* Domain = "e2e.example";
constexpr const char* ServiceAddress = "203.0.113.7";
constexpr auto StartLimit = 30s;  // a cold start on the virtual display
constexpr auto PostLimit = 20s;
// How long the program is left running to show that no further request comes.
constexpr auto QuietPeriod = 4s;

template <typename TCondition>
bool PollUntil(Clock::duration limit, TCondition condition) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

struct TCase {
  const char* Name;
  bool MatchLocal;  // the patterns file holds this machine's address; otherwise it is empty
  bool ModemRouter;
  const char* Arg;     // on the command line; empty: none
  std::size_t Posts;   // update requests while it runs
  const char* PrevIp;  // PrevIpAddr afterwards; empty: this machine's address
};

void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

const TCase Cases[] = {
    // Nothing matches: the unavailable state is entered once, and the periodic update runs at
    // once, taking the address from the service's reply.
    {"UnavailableRunsThePeriodicUpdateOnce", false, true, "", 1, ServiceAddress},
    // The same without the router option: no update run at all.
    {"UnavailableWithoutRouterSendsNothing", false, false, "", 0, "255.255.255.255"},
    // The first showing finds the address: "-u" updates once and stores the local address;
    // the monitor never enters the unavailable state (the router option would show it).
    {"MatchingPatternShowsTheLocalAddress", true, true, "-u", 1, ""},
};

// One run of the loopback build on its own virtual display, with the fake service on the port
// that build reaches.
class MonitorEndToEnd : public testing::TestWithParam<TCase> {
 protected:
  void SetUp() override {
    xvfb_run_ = test::FindOnPath("xvfb-run");
    if (xvfb_run_.empty()) GTEST_SKIP() << "xvfb-run is not installed";
    try {
      service_ = std::make_unique<TFakeService>(
          std::vector<TFakeReply>{TFakeReply::Text(
              200, std::string("UPDATE OK\r\n") + ServiceAddress + "\r\n\r\nx y\r\n")},
          PELMIRO_LOOPBACK_PORT);
    } catch (const std::runtime_error&) {
      GTEST_SKIP() << "port " << PELMIRO_LOOPBACK_PORT
                   << " on 127.0.0.1 is taken; the loopback build of the program needs it";
    }
  }

  // pelmi.ini with one domain, written by the settings store itself.
  void WriteSettings(bool modemRouter) {
    test::TMemoryAutostart autostart;
    TSettingsHandler settings(program_.Path(), program_.Exe(), autostart);
    settings.Domains = {Domain};
    settings.Passwords = {"secret"};
    settings.ModemRouter = modemRouter;
    settings.PrevIpAddr = kNoAddress;
    settings.Save();
  }

  std::string StoredPrevIp() const {
    test::TMemoryAutostart autostart;
    TSettingsHandler settings(program_.Path(), program_.Exe(), autostart);
    settings.ReadIni();
    return IpAddrToText(settings.PrevIpAddr);
  }

  // Starts the program inside the virtual display; it runs until its standard input closes,
  // then the script says whether it was still alive and ends it.
  std::unique_ptr<TChildProcess> Start(const std::string& arg, bool trace = false) {
    const char* script = R"(
      log=$1; shift
      "$@" </dev/null >"$log" 2>&1 & program=$!
      read -r _
      kill -0 "$program" 2>/dev/null && echo alive
      kill "$program" 2>/dev/null; wait "$program" 2>/dev/null
      echo ended
    )";
    std::vector<std::string> argv = {
        xvfb_run_, "-a",   "-s",   "-screen 0 800x600x24",   "/bin/bash",
        "-c",      script, "bash", program_.File("log.txt"), program_.Exe()};
    if (!arg.empty()) argv.push_back(arg);
    TChildProcess::TEnv env = program_.Env(true);
    if (trace) env.emplace_back("PELMIRO_TRACE", "1");
    return std::make_unique<TChildProcess>(argv, env);
  }

  // Ends the run, which must still have been running, and returns the requests that came.
  std::vector<test::TFakeRequest> Stop(TChildProcess& run) {
    run.CloseStdin();
    const std::string output = run.ReadAll(20000);
    EXPECT_TRUE(run.Wait(10000).has_value()) << "still running";
    EXPECT_NE(output.find("alive\n"), std::string::npos) << "the program had ended by itself:\n"
                                                         << Log();
    return service_->Requests();
  }

  std::string Log() const {
    return fs::exists(program_.File("log.txt")) ? test::ReadFileBytes(program_.File("log.txt"))
                                                : std::string("(no output)");
  }

  TProgramFolder program_{PELMIRO_LOOPBACK_EXE};
  std::string xvfb_run_;
  std::unique_ptr<TFakeService> service_;
};

TEST_P(MonitorEndToEnd, UpdatesAsTheAddressStateSays) {
  const TCase& c = GetParam();
  std::string expectedPrevIp = c.PrevIp;
  std::string patterns;
  if (c.MatchLocal) {
    const std::optional<std::string> local = NonLoopbackAddress();
    if (!local) GTEST_SKIP() << "this machine has no IPv4 address outside the loopback";
    patterns = *local + "\n";
    expectedPrevIp = *local;
  }
  WriteSettings(c.ModemRouter);
  test::WriteFileBytes(program_.File("pelmi.patterns"), patterns);

  std::unique_ptr<TChildProcess> run = Start(c.Arg);
  ASSERT_TRUE(PollUntil(StartLimit, [&] { return fs::is_socket(program_.InstanceSocket()); }))
      << "the program never started listening; its output:\n"
      << Log();
  if (c.Posts > 0) {
    EXPECT_TRUE(PollUntil(PostLimit, [&] { return service_->Requests().size() >= c.Posts; }))
        << "no update request came";
    // The worker saves the address after it has read the reply.
    PollUntil(PostLimit, [&] { return StoredPrevIp() == expectedPrevIp; });
  }
  // Time passes on purpose: no further request may come meanwhile.
  std::this_thread::sleep_for(QuietPeriod);

  const std::vector<test::TFakeRequest> requests = Stop(*run);
  EXPECT_EQ(requests.size(), c.Posts);
  for (const test::TFakeRequest& request : requests) {
    EXPECT_EQ(request.Method, "POST");
    EXPECT_NE(request.Body.find(std::string("name=") + Domain + "&"), std::string::npos)
        << request.Body;
    EXPECT_NE(request.Body.find("action=update"), std::string::npos) << request.Body;
  }
  EXPECT_EQ(StoredPrevIp(), expectedPrevIp);
}

// The same program with its service gone: the update that "-u" asks for ends the domain's line
// in the window with the failure and its time, and stores nothing.
class ServiceGoneEndToEnd : public MonitorEndToEnd {};

TEST_F(ServiceGoneEndToEnd, AFailedUpdateShowsInTheDomainLine) {
  service_.reset();  // the port refuses connections from now on
  WriteSettings(false);
  test::WriteFileBytes(program_.File("pelmi.patterns"), "");
  const std::string before = test::ReadFileBytes(program_.File("pelmi.ini"));

  std::unique_ptr<TChildProcess> run = Start("-u", true);
  // What the window's line 6 shows, as the program traces it.
  const std::string failed = std::string("line 6: ") + Domain + ": нет связи с сервером (";
  EXPECT_TRUE(PollUntil(StartLimit + PostLimit, [&] {
    return Log().find(failed) != std::string::npos;
  })) << Log();

  run->CloseStdin();
  run->ReadAll(20000);
  EXPECT_TRUE(run->Wait(10000).has_value()) << "still running";
  const std::string log = Log();
  const std::size_t at = log.find(failed);
  ASSERT_NE(at, std::string::npos) << log;
  // The time of day follows: "HH:MM)".
  const std::string time = log.substr(at + failed.size(), 6);
  EXPECT_TRUE(time.size() == 6 && std::isdigit(time[0]) && std::isdigit(time[1]) &&
              time[2] == ':' && std::isdigit(time[3]) && std::isdigit(time[4]) && time[5] == ')')
      << time;
  EXPECT_EQ(test::ReadFileBytes(program_.File("pelmi.ini")), before);
}

// The same program in a network of its own, where the test changes the machine's address from A
// to B within a second, with no moment in between without one (a reconnect that hands out a new
// address at once). The service is told: one update request comes, and the address stored as
// the one the service was told of is B.
class AddressChangeEndToEnd : public MonitorEndToEnd {
 protected:
  // Outside, the test only runs itself again in its own network, where the port is free
  // whatever this machine's loopback holds.
  void SetUp() override {
    if (TPrivateNetwork::Inside()) {
      MonitorEndToEnd::SetUp();
    } else if (test::FindOnPath("xvfb-run").empty()) {
      GTEST_SKIP() << "xvfb-run is not installed";
    }
  }
};

TEST_F(AddressChangeEndToEnd, TheServiceIsToldOfTheNewAddress) {
  if (!TPrivateNetwork::Inside()) {
    const TPrivateNetwork::TRun run = TPrivateNetwork::RunCurrentTest({});
    if (!run.NotMade.empty()) GTEST_SKIP() << "no network namespace of our own: " << run.NotMade;
    EXPECT_TRUE(run.Passed()) << "exit code " << run.ExitCode
                              << (run.Finished ? "" : ", not finished");
    return;
  }
  const std::string a = "10.77.0.1";
  const std::string b = "10.77.0.2";
  std::unique_ptr<TTestInterface> net;
  try {
    net = std::make_unique<TTestInterface>("pelmiro0");
    net->Add(a, 24);
  } catch (const std::runtime_error& e) {
    FAIL() << e.what();
  }
  std::cout << "an interface of the kind " << net->Kind() << "\n";
  WriteSettings(false);
  test::WriteFileBytes(program_.File("pelmi.patterns"), "10.77.\n");

  std::unique_ptr<TChildProcess> run = Start("");
  ASSERT_TRUE(PollUntil(StartLimit, [&] { return fs::is_socket(program_.InstanceSocket()); }))
      << "the program never started listening; its output:\n"
      << Log();
  // The first showing found A, and the monitor goes on from it: nothing to tell.
  std::this_thread::sleep_for(QuietPeriod);
  EXPECT_EQ(service_->Requests().size(), 0u);

  net->Remove(a, 24);
  net->Add(b, 24);
  EXPECT_TRUE(PollUntil(PostLimit, [&] { return !service_->Requests().empty(); }))
      << "no update request came; the program's output:\n"
      << Log();
  EXPECT_TRUE(PollUntil(PostLimit, [&] { return StoredPrevIp() == b; })) << StoredPrevIp();
  std::this_thread::sleep_for(QuietPeriod);

  const std::vector<test::TFakeRequest> requests = Stop(*run);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_NE(requests[0].Body.find(std::string("name=") + Domain + "&"), std::string::npos)
      << requests[0].Body;
  EXPECT_EQ(StoredPrevIp(), b);
  TPrivateNetwork::MarkFinished();
}

INSTANTIATE_TEST_SUITE_P(Runs, MonitorEndToEnd, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TCase>& run) {
                           return std::string(run.param.Name);
                         });

}  // namespace
}  // namespace pelmiro
