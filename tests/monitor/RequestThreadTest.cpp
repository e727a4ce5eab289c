#include "monitor/RequestThread.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include "MonitorTestKit.h"

namespace pelmiro {
namespace {

using namespace std::chrono_literals;
using test::AddressLine;
using test::Notice;
using test::TReport;
using test::UpdateRun;
using Reports = std::vector<TReport>;

using test::kStarting;
using test::kUnavailableLine;
using test::kUnavailableNotice;

class RequestThreadTest : public testing::Test {
 protected:
  RequestThreadTest() { world.Settings.AddressPatterns = {"10.0.", "85.12."}; }

  // The local addresses hold `found` behind an address that no pattern matches, or only that
  // one when `found` is empty.
  void LocalAddress(const std::string& found) {
    if (found.empty()) {
      world.Local.Set({"192.168.1.2"});
    } else {
      world.Local.Set({"192.168.1.2", found});
    }
  }

  // Runs one cycle on a thread of its own, letting the fake time run through whatever it waits
  // for; returns how much time it waited.
  std::chrono::milliseconds Cycle() {
    const auto before = world.Clock.Elapsed();
    TRequestThread& monitor = Monitor();
    auto done = std::async(std::launch::async, [&monitor] { monitor.RunCycle(); });
    while (done.wait_for(0ms) != std::future_status::ready) {
      if (world.Clock.IdleWaiters() > 0) {
        world.Clock.Advance(100ms);
      } else {
        std::this_thread::sleep_for(100us);
      }
    }
    done.get();
    return world.Clock.Elapsed() - before;
  }

  void ExpectWatching() {
    EXPECT_FALSE(world.Address.IpFromServer);
    EXPECT_FALSE(Monitor().UnavailableShown());
    EXPECT_FALSE(router.IsRunning());
  }
  void ExpectUnavailable() {
    EXPECT_TRUE(world.Address.IpFromServer);
    EXPECT_TRUE(Monitor().UnavailableShown());
    EXPECT_TRUE(router.IsRunning());
  }

  // Made at first use, from CurrentIp as the test left it: what the first showing found.
  TRequestThread& Monitor() {
    if (!monitor_) monitor_.emplace(world.Context, router, world.Address.CurrentIp());
    return *monitor_;
  }

  test::TMonitorWorld world;
  TRouterUpdateThread router{world.Context};  // switched only; its body is not started here

 private:
  std::optional<TRequestThread> monitor_;
};

// --- The unavailable state ---------------------------------------------------------------

class UnavailableTexts : public RequestThreadTest, public testing::WithParamInterface<bool> {};

TEST_P(UnavailableTexts, AreGivenOnceWithTheWordingThatModemRouterChooses) {
  const bool modemRouter = GetParam();
  world.Settings.ModemRouter = modemRouter;
  world.Address.SetCurrentIp("10.0.0.5");  // what the first showing found
  LocalAddress("");

  EXPECT_EQ(Cycle(), 0ms);
  const std::string notice =
      kUnavailableNotice + (modemRouter ? "\r\nАвтоматическое обновление через 30 минут." : "");
  const std::string line =
      kUnavailableLine +
      (modemRouter ? "<br>Включено автоматическое обновление раз в 30 минут." : "");
  EXPECT_EQ(world.Drain(), (Reports{Notice(notice), AddressLine(line)}));
  ExpectUnavailable();
  EXPECT_EQ(Monitor().PrevIp(), "10.0.0.5");
  EXPECT_EQ(world.Address.CurrentIp(), "");

  // Announced once per entry, whatever the settings do meanwhile.
  world.Settings.ModemRouter = !modemRouter;
  EXPECT_EQ(Cycle(), 0ms);
  EXPECT_EQ(Cycle(), 0ms);
  EXPECT_EQ(world.Drain(), Reports{});
  ExpectUnavailable();
  EXPECT_EQ(Monitor().PrevIp(), "10.0.0.5");
}

INSTANTIATE_TEST_SUITE_P(ModemRouter, UnavailableTexts, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& tested) {
                           return std::string(tested.param ? "On" : "Off");
                         });

TEST_F(RequestThreadTest, NoPatternsMeansUnavailableFromTheFirstCycle) {
  world.Settings.AddressPatterns.clear();  // as the store creates it
  LocalAddress("10.0.0.5");
  Cycle();
  EXPECT_EQ(world.Drain().size(), 2u);
  ExpectUnavailable();
  EXPECT_EQ(Monitor().PrevIp(), "");
  Cycle();
  EXPECT_EQ(world.Drain(), Reports{});
}

TEST_F(RequestThreadTest, AnAddressSetByAWorkerWhileUnavailableStands) {
  LocalAddress("");
  Cycle();
  world.Drain();
  world.Address.SetCurrentIp("203.0.113.9");  // taken from the service's reply

  // Local addresses that come, change and go are not acted upon while it stands.
  for (const char* found : {"10.0.0.5", "85.12.3.4", "", "10.0.0.5"}) {
    LocalAddress(found);
    EXPECT_EQ(Cycle(), 0ms) << found;
  }
  EXPECT_EQ(world.Drain(), Reports{});
  ExpectUnavailable();
  EXPECT_EQ(world.Address.CurrentIp(), "203.0.113.9");
}

TEST_F(RequestThreadTest, AChangeIsMeasuredAgainstTheAddressFoundLastNotAgainstCurrentIp) {
  world.Settings.NotifyOnChange = true;
  world.Address.SetCurrentIp("10.0.0.5");
  LocalAddress("10.0.0.5");
  EXPECT_EQ(Cycle(), 0ms);

  // The address query writes what the service saw: no change of the local address.
  world.Address.SetCurrentIp("203.0.113.9");
  EXPECT_EQ(Cycle(), 0ms);
  EXPECT_EQ(world.Drain(), Reports{});
  EXPECT_EQ(world.Address.CurrentIp(), "203.0.113.9");

  LocalAddress("85.12.3.4");
  EXPECT_EQ(Cycle(), 2000ms);
  EXPECT_EQ(world.Drain(),
            (Reports{Notice("Ваш IP адрес изменился с 10.0.0.5 на 85.12.3.4" + kStarting),
                     AddressLine("85.12.3.4"), UpdateRun()}));
  EXPECT_EQ(world.Address.CurrentIp(), "85.12.3.4");
  EXPECT_EQ(Monitor().PrevIp(), "");  // PrevIp stays what the unavailable state left
  ExpectWatching();

  // The address query again writes the same address the monitor found: still no change.
  world.Address.SetCurrentIp("85.12.3.4");
  EXPECT_EQ(Cycle(), 0ms);
  EXPECT_EQ(world.Drain(), Reports{});
}

// --- The cases of a found address --------------------------------------------------------

struct TFoundCase {
  const char* Name;
  std::string FirstShowing;        // CurrentIp when the monitor starts
  std::vector<std::string> Found;  // what each cycle finds; "" for none
  bool NotifyOnChange;
  Reports LastCycle;                   // what the last cycle reports
  std::chrono::milliseconds LastWait;  // and how long it waits
  std::string CurrentIp;               // afterwards

  friend void PrintTo(const TFoundCase& c, std::ostream* out) { *out << c.Name; }
};

class FoundAddress : public RequestThreadTest, public testing::WithParamInterface<TFoundCase> {};

TEST_P(FoundAddress, LeadsToItsCase) {
  const TFoundCase& c = GetParam();
  world.Settings.NotifyOnChange = c.NotifyOnChange;
  world.Address.SetCurrentIp(c.FirstShowing);
  for (std::size_t i = 0; i + 1 < c.Found.size(); ++i) {
    LocalAddress(c.Found[i]);
    Cycle();
  }
  world.Drain();

  LocalAddress(c.Found.back());
  EXPECT_EQ(Cycle(), c.LastWait);
  EXPECT_EQ(world.Drain(), c.LastCycle);
  EXPECT_EQ(world.Address.CurrentIp(), c.CurrentIp);
  ExpectWatching();
}

INSTANTIATE_TEST_SUITE_P(
    StateTable, FoundAddress,
    testing::Values(
        TFoundCase{"FirstShowingFoundIt", "10.0.0.5", {"10.0.0.5"}, true, {}, 0ms, "10.0.0.5"},
        TFoundCase{"FirstAddressSeen",
                   "",
                   {"10.0.0.5"},
                   false,
                   {Notice("Ваш IP адрес стал 10.0.0.5" + kStarting), AddressLine("10.0.0.5"),
                    UpdateRun()},
                   2000ms,
                   "10.0.0.5"},
        TFoundCase{"FirstAddressSeenAfterNone",
                   "",
                   {"", "", "10.0.0.5"},
                   false,
                   {Notice("Ваш IP адрес стал 10.0.0.5" + kStarting), AddressLine("10.0.0.5"),
                    UpdateRun()},
                   2000ms,
                   "10.0.0.5"},
        TFoundCase{"SameAddressBack",
                   "10.0.0.5",
                   {"", "10.0.0.5"},
                   false,
                   {AddressLine("10.0.0.5"), Notice("Ваш IP адрес вновь стал 10.0.0.5!")},
                   0ms,
                   "10.0.0.5"},
        TFoundCase{"ChangedWithNotice",
                   "10.0.0.5",
                   {"", "85.12.3.4"},
                   true,
                   {Notice("Ваш IP адрес изменился с 10.0.0.5 на 85.12.3.4" + kStarting),
                    AddressLine("85.12.3.4"), UpdateRun()},
                   2000ms,
                   "85.12.3.4"},
        TFoundCase{"ChangedWithoutNotice",
                   "10.0.0.5",
                   {"", "85.12.3.4"},
                   false,
                   {AddressLine("85.12.3.4"), UpdateRun()},
                   2000ms,
                   "85.12.3.4"},
        TFoundCase{"ChangedAfterComingBack",
                   "10.0.0.5",
                   {"", "10.0.0.5", "", "85.12.3.4"},
                   true,
                   {Notice("Ваш IP адрес изменился с 10.0.0.5 на 85.12.3.4" + kStarting),
                    AddressLine("85.12.3.4"), UpdateRun()},
                   2000ms,
                   "85.12.3.4"},
        // While watching, a local address other than the one found last is a change, with no
        // cycle in between that finds none (a new address within a second of losing the old).
        TFoundCase{"ChangedWithNoCycleWithoutAddress",
                   "10.0.0.5",
                   {"85.12.3.4"},
                   true,
                   {Notice("Ваш IP адрес изменился с 10.0.0.5 на 85.12.3.4" + kStarting),
                    AddressLine("85.12.3.4"), UpdateRun()},
                   2000ms,
                   "85.12.3.4"},
        TFoundCase{"ChangedWithNoCycleWithoutAddressNorNotice",
                   "10.0.0.5",
                   {"10.0.0.5", "85.12.3.4"},
                   false,
                   {AddressLine("85.12.3.4"), UpdateRun()},
                   2000ms,
                   "85.12.3.4"},
        TFoundCase{"ChangedAfterTheFirstAddressSeen",
                   "",
                   {"10.0.0.5", "85.12.3.4"},
                   true,
                   {Notice("Ваш IP адрес изменился с 10.0.0.5 на 85.12.3.4" + kStarting),
                    AddressLine("85.12.3.4"), UpdateRun()},
                   2000ms,
                   "85.12.3.4"},
        TFoundCase{"ChangedBackWithNoCycleWithoutAddress",
                   "10.0.0.5",
                   {"85.12.3.4", "10.0.0.5"},
                   true,
                   {Notice("Ваш IP адрес изменился с 85.12.3.4 на 10.0.0.5" + kStarting),
                    AddressLine("10.0.0.5"), UpdateRun()},
                   2000ms,
                   "10.0.0.5"},
        TFoundCase{"ChangedAfterComingBackWithNoCycleWithoutAddress",
                   "10.0.0.5",
                   {"", "10.0.0.5", "85.12.3.4"},
                   true,
                   {Notice("Ваш IP адрес изменился с 10.0.0.5 на 85.12.3.4" + kStarting),
                    AddressLine("85.12.3.4"), UpdateRun()},
                   2000ms,
                   "85.12.3.4"},
        TFoundCase{"StillTheSame", "", {"", "10.0.0.5", "10.0.0.5"}, true, {}, 0ms, "10.0.0.5"}),
    [](const testing::TestParamInfo<TFoundCase>& tested) {
      return std::string(tested.param.Name);
    });

// --- Order and timing of the hand-overs --------------------------------------------------

TEST_F(RequestThreadTest, TheAddressLineAndTheRunFollowTheNoticeTwoSecondsLater) {
  LocalAddress("10.0.0.5");
  TRequestThread& monitor = Monitor();
  std::thread cycle([&monitor] { monitor.RunCycle(); });

  ASSERT_TRUE(world.Clock.WaitForIdle(1));
  EXPECT_EQ(world.Address.CurrentIp(), "10.0.0.5");  // set before the wait; not locked across it
  EXPECT_EQ(world.Drain(), (Reports{Notice("Ваш IP адрес стал 10.0.0.5" + kStarting)}));

  world.Clock.Advance(1999ms);
  ASSERT_TRUE(world.Clock.WaitForIdle(1));
  EXPECT_EQ(world.Drain(), Reports{});

  world.Clock.Advance(1ms);
  cycle.join();
  EXPECT_EQ(world.Drain(), (Reports{AddressLine("10.0.0.5"), UpdateRun()}));
}

TEST_F(RequestThreadTest, CyclesFollowOneSecondAfterEachEndUntilTheListingFails) {
  LocalAddress("10.0.0.5");
  std::promise<void> ended;
  TRequestThread& monitor = Monitor();
  std::thread body([&monitor, &ended] {
    monitor.Run();
    ended.set_value();
  });
  auto hasEnded = ended.get_future();

  ASSERT_TRUE(world.Clock.WaitForIdle(1));  // the first cycle's 2000 ms
  world.Clock.Advance(2000ms);
  ASSERT_TRUE(world.Clock.WaitForIdle(1));  // the pause after it
  world.Clock.Advance(999ms);
  ASSERT_TRUE(world.Clock.WaitForIdle(1));
  EXPECT_EQ(world.Local.Calls(), 1);
  world.Clock.Advance(1ms);
  ASSERT_TRUE(world.Clock.WaitForIdle(1));
  EXPECT_EQ(world.Local.Calls(), 2);

  LocalAddress("");
  world.Clock.Advance(1000ms);
  ASSERT_TRUE(world.Clock.WaitForIdle(1));
  EXPECT_EQ(world.Local.Calls(), 3);
  ExpectUnavailable();

  world.Local.Fail();
  world.Clock.Advance(1000ms);
  ASSERT_EQ(hasEnded.wait_for(10s), std::future_status::ready);
  body.join();

  // The state and the periodic update keep what they held; nothing was said about the failure.
  ExpectUnavailable();
  EXPECT_EQ(Monitor().PrevIp(), "10.0.0.5");
  const Reports reports = world.Drain();
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports.back(), AddressLine(kUnavailableLine));
}

TEST(StartAddressMonitor, RunsTheMonitorWhichStartsThePeriodicUpdate) {
  // The threads it starts are never joined, so what they use must live for the whole process.
  auto* world = new test::TMonitorWorld;
  world->Settings.ModemRouter = true;  // no patterns: unavailable at once, periodic run at once
  world->Local.Set({"10.0.0.5"});
  StartAddressMonitor(world->Context);

  Reports reports;
  while (reports.size() < 3 && world->MainThread.WaitForTask(10000)) {
    for (const TReport& report : world->Drain()) reports.push_back(report);
  }
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].Kind, "Notify");
  EXPECT_EQ(reports[1].Kind, "ShowAddress");
  EXPECT_EQ(reports[2], UpdateRun());

  // Let the monitor end and drop whatever the periodic update hands over later.
  world->MainThread.Stop();
  world->Local.Fail();
  world->Clock.Advance(1000ms);
}

}  // namespace
}  // namespace pelmiro
