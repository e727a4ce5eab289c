// When the address monitor wakes: with local addresses that tell of their changes it sleeps until
// something it reads may have changed, and then does what a cycle every second would have done,
// at the same moment. Each story is played twice on the fake clock, once with the addresses
// watched and once without (a cycle every second), and both must give what the story expects.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "MonitorTestKit.h"
#include "monitor/RequestThread.h"

namespace pelmiro {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using test::AddressLine;
using test::Notice;
using test::TReport;
using test::UpdateRun;

constexpr const char* kA = "10.0.0.5";
constexpr const char* kB = "85.12.3.4";
// The test moves the time on in steps this long, and looks at what happened after each.
constexpr milliseconds kStep = 100ms;

using test::kStarting;
using test::kUnavailableLine;
using test::kUnavailableNotice;
const std::string kRouterNotice = "\r\nАвтоматическое обновление через 30 минут.";
const std::string kRouterLine = "<br>Включено автоматическое обновление раз в 30 минут.";

// Something that changes at a moment of a story.
struct TEvent {
  enum TKind {
    Local,           // the local addresses now hold Value behind one no pattern matches ("": none)
    WriteCurrentIp,  // a worker or the address query writes Value into CurrentIp
    NotifyOnChange,  // the setting becomes Value == "on"
    ModemRouter,     // the same
    Notice,          // a notice that changes nothing in the list (a lost one, another family's)
    WatchFails,      // the routing socket breaks
  };
  milliseconds At;
  TKind Kind;
  std::string Value;
};

// What the main thread got, or the periodic update's switch ("Periodic", "on"/"off"), and when:
// at the step where the test found it.
struct TSeen {
  milliseconds At;
  TReport Report;

  bool operator==(const TSeen&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const TSeen& seen) {
    return out << seen.At.count() << " ms: " << seen.Report;
  }
};

TReport Periodic(bool on) { return {"Periodic", on ? "on" : "off", "", 0}; }

struct TStory {
  const char* Name;
  bool Patterns;             // false: the patterns list is empty, as the store makes it
  std::string FirstShowing;  // what the first showing found, and the local address at the start
  bool NotifyOnChange;
  bool ModemRouter;
  std::vector<TEvent> Events;
  std::vector<TSeen> Expected;
  milliseconds Length = 12s;

  friend void PrintTo(const TStory& story, std::ostream* out) { *out << story.Name; }
};

void SetLocal(test::TMonitorWorld& world, const std::string& found) {
  if (found.empty()) {
    world.Local.Set({"192.168.1.2"});
  } else {
    world.Local.Set({"192.168.1.2", found});
  }
}

// Lets the monitor run to its end: the listing fails at its next cycle.
void EndMonitor(test::TMonitorWorld& world, std::future<void>& ended) {
  world.Local.Fail();
  while (ended.wait_for(1ms) != std::future_status::ready) {
    world.Local.Notice();
    world.Clock.Advance(1000ms);
  }
}

// Plays `story` step by step: at each step the time moves on, the monitor settles, what it
// handed over is taken, then the events of that moment happen.
std::vector<TSeen> Play(const TStory& story, bool watched) {
  test::TMonitorWorld world(watched);
  if (story.Patterns) world.Settings.AddressPatterns = {"10.0.", "85.12."};
  world.Settings.NotifyOnChange = story.NotifyOnChange;
  world.Settings.ModemRouter = story.ModemRouter;
  SetLocal(world, story.FirstShowing);
  world.Address.SetCurrentIp(story.FirstShowing);

  TRouterUpdateThread router(world.Context);  // switched only
  TRequestThread monitor(world.Context, router, world.Address.CurrentIp());
  world.Local.Watch(world.Address.Changes());  // as the monitor's start does
  EXPECT_EQ(world.Local.Watched(), watched);
  std::promise<void> done;
  std::future<void> ended = done.get_future();
  std::thread body([&monitor, &done] {
    monitor.Run();
    done.set_value();
  });

  std::vector<TSeen> seen;
  bool running = false;
  for (milliseconds at = 0ms; at <= story.Length; at += kStep) {
    if (at > 0ms) world.Clock.Advance(kStep);
    if (!world.Clock.WaitForIdle(1)) {
      ADD_FAILURE() << story.Name << ": the monitor did not settle at " << at.count() << " ms";
      break;
    }
    for (const TReport& report : world.Drain()) seen.push_back({at, report});
    if (router.IsRunning() != running) {
      running = !running;
      seen.push_back({at, Periodic(running)});
    }
    for (const TEvent& event : story.Events) {
      if (event.At != at) continue;
      switch (event.Kind) {
        case TEvent::Local:
          SetLocal(world, event.Value);
          break;
        case TEvent::WriteCurrentIp:
          world.Address.SetCurrentIp(event.Value);
          break;
        case TEvent::NotifyOnChange:
          world.Settings.NotifyOnChange = event.Value == "on";
          break;
        case TEvent::ModemRouter:
          world.Settings.ModemRouter = event.Value == "on";
          break;
        case TEvent::Notice:
          world.Local.Notice();
          break;
        case TEvent::WatchFails:
          world.Local.FailWatch();
          break;
      }
    }
    // Woken or not, the monitor is asleep again before the time moves on.
    if (!world.Clock.WaitForIdle(1)) ADD_FAILURE() << story.Name << ": not asleep after events";
  }
  EndMonitor(world, ended);
  body.join();
  return seen;
}

class MonitorStory : public testing::TestWithParam<TStory> {};

TEST_P(MonitorStory, WatchedGivesWhatACycleEverySecondGivesAtTheSameMoments) {
  const TStory& story = GetParam();
  EXPECT_EQ(Play(story, false), story.Expected) << "a cycle every second";
  EXPECT_EQ(Play(story, true), story.Expected) << "watched addresses";
}

TSeen At(milliseconds at, TReport report) { return {at, std::move(report)}; }
TEvent Local(milliseconds at, const std::string& found) { return {at, TEvent::Local, found}; }

const TSeen kWentAway[] = {At(2000ms, Notice(kUnavailableNotice)),
                           At(2000ms, AddressLine(kUnavailableLine)), At(2000ms, Periodic(true))};

std::vector<TSeen> WentAwayThen(std::vector<TSeen> then) {
  std::vector<TSeen> all(std::begin(kWentAway), std::end(kWentAway));
  all.insert(all.end(), then.begin(), then.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    StateTable, MonitorStory,
    testing::Values(
        TStory{"NothingChanges", true, kA, true, true, {}, {}},
        TStory{"NoPatterns",
               false,
               kA,
               true,
               true,
               {Local(3300ms, kB)},
               {At(0ms, Notice(kUnavailableNotice + kRouterNotice)),
                At(0ms, AddressLine(kUnavailableLine + kRouterLine)), At(0ms, Periodic(true))}},
        TStory{"WentAway", true, kA, true, false, {Local(1300ms, "")}, WentAwayThen({})},
        // On the beat itself: taken at the next one, as the cycle of that beat had already read.
        TStory{"WentAwayOnABeat",
               true,
               kA,
               true,
               false,
               {Local(1000ms, "")},
               {At(2000ms, Notice(kUnavailableNotice)), At(2000ms, AddressLine(kUnavailableLine)),
                At(2000ms, Periodic(true))}},
        TStory{"SameAddressBack",
               true,
               kA,
               true,
               false,
               {Local(1300ms, ""), Local(3500ms, kA)},
               WentAwayThen({At(4000ms, AddressLine(kA)),
                             At(4000ms, Notice(std::string("Ваш IP адрес вновь стал ") + kA + "!")),
                             At(4000ms, Periodic(false))})},
        TStory{"ChangedWithNotice",
               true,
               kA,
               true,
               false,
               {Local(1300ms, ""), Local(3500ms, kB)},
               WentAwayThen({At(4000ms, Notice(std::string("Ваш IP адрес изменился с ") + kA +
                                               " на " + kB + kStarting)),
                             At(4000ms, Periodic(false)), At(6000ms, AddressLine(kB)),
                             At(6000ms, UpdateRun())})},
        TStory{"ChangedWithoutNotice",
               true,
               kA,
               false,
               false,
               {Local(1300ms, ""), Local(3500ms, kB)},
               WentAwayThen({At(4000ms, Periodic(false)), At(6000ms, AddressLine(kB)),
                             At(6000ms, UpdateRun())})},
        TStory{"FirstAddressSeen",
               true,
               "",
               false,
               false,
               {Local(2500ms, kA)},
               {At(0ms, Notice(kUnavailableNotice)), At(0ms, AddressLine(kUnavailableLine)),
                At(0ms, Periodic(true)),
                At(3000ms, Notice(std::string("Ваш IP адрес стал ") + kA + kStarting)),
                At(3000ms, Periodic(false)), At(5000ms, AddressLine(kA)), At(5000ms, UpdateRun())}},
        TStory{"ChangedFromAToB",
               true,
               kA,
               true,
               false,
               {Local(1300ms, kB)},
               {At(2000ms,
                   Notice(std::string("Ваш IP адрес изменился с ") + kA + " на " + kB + kStarting)),
                At(4000ms, AddressLine(kB)), At(4000ms, UpdateRun())}},
        // A change during the wait of 2000 ms is taken at the first beat after the wait.
        TStory{"ChangedBackDuringTheWait",
               true,
               kA,
               false,
               false,
               {Local(1300ms, kB), Local(2500ms, kA)},
               {At(4000ms, AddressLine(kB)), At(4000ms, UpdateRun()), At(7000ms, AddressLine(kA)),
                At(7000ms, UpdateRun())}},
        // Gone again between two beats: never seen, by either.
        TStory{"ChangedAndBackBetweenTwoBeats",
               true,
               kA,
               true,
               false,
               {Local(1200ms, kB), Local(1700ms, kA), Local(2100ms, ""), Local(2900ms, kA)},
               {}},
        TStory{"NoticesThatChangeNothing",
               true,
               kA,
               true,
               false,
               {{1300ms, TEvent::Notice, ""}, {5500ms, TEvent::Notice, ""}},
               {}},
        TStory{"CurrentIpWrittenWhileWatching",
               true,
               kA,
               true,
               false,
               {{1300ms, TEvent::WriteCurrentIp, "203.0.113.9"}, Local(4600ms, kB)},
               {At(5000ms,
                   Notice(std::string("Ваш IP адрес изменился с ") + kA + " на " + kB + kStarting)),
                At(7000ms, AddressLine(kB)), At(7000ms, UpdateRun())}},
        TStory{"CurrentIpWrittenWhileUnavailable",
               true,
               kA,
               true,
               false,
               {Local(1300ms, ""),
                {2400ms, TEvent::WriteCurrentIp, "203.0.113.9"},
                Local(3500ms, kA),
                Local(5500ms, kB),
                Local(7500ms, "")},
               WentAwayThen({})},
        TStory{"CurrentIpEmptiedWhileUnavailable",
               true,
               kA,
               true,
               false,
               {Local(1300ms, ""),
                {2400ms, TEvent::WriteCurrentIp, "203.0.113.9"},
                Local(3500ms, kA),
                {5500ms, TEvent::WriteCurrentIp, ""}},
               WentAwayThen({At(6000ms, AddressLine(kA)),
                             At(6000ms, Notice(std::string("Ваш IP адрес вновь стал ") + kA + "!")),
                             At(6000ms, Periodic(false))})},
        TStory{
            "SettingsChangedBeforeTheChange",
            true,
            kA,
            false,
            false,
            {{600ms, TEvent::NotifyOnChange, "on"},
             {600ms, TEvent::ModemRouter, "on"},
             Local(2300ms, "")},
            {At(3000ms, Notice(kUnavailableNotice + kRouterNotice)),
             At(3000ms, AddressLine(kUnavailableLine + kRouterLine)), At(3000ms, Periodic(true))}},
        TStory{"SettingsChangedBetweenTheChangeAndTheBeat",
               true,
               kA,
               false,
               false,
               {Local(1300ms, kB), {1600ms, TEvent::NotifyOnChange, "on"}},
               {At(2000ms,
                   Notice(std::string("Ваш IP адрес изменился с ") + kA + " на " + kB + kStarting)),
                At(4000ms, AddressLine(kB)), At(4000ms, UpdateRun())}},
        TStory{"ModemRouterSwitchedWhileUnavailable",
               true,
               kA,
               true,
               false,
               {Local(1300ms, ""), {2500ms, TEvent::ModemRouter, "on"}},
               WentAwayThen({})},
        // Without notices from then on, the monitor looks every second again.
        TStory{"WatchFails",
               true,
               kA,
               true,
               false,
               {{1300ms, TEvent::WatchFails, ""}, Local(3300ms, "")},
               {At(4000ms, Notice(kUnavailableNotice)), At(4000ms, AddressLine(kUnavailableLine)),
                At(4000ms, Periodic(true))}}),
    [](const testing::TestParamInfo<TStory>& tested) { return std::string(tested.param.Name); });

// --- Asleep while nothing changes ----------------------------------------------------------

class WatchedMonitor : public testing::Test {
 protected:
  WatchedMonitor() {
    world.Settings.AddressPatterns = {"10.0.", "85.12."};
    world.Settings.NotifyOnChange = true;
    SetLocal(world, kA);
    world.Address.SetCurrentIp(kA);
    world.Local.Watch(world.Address.Changes());
    body = std::thread([this] {
      monitor.Run();
      done.set_value();
    });
  }
  ~WatchedMonitor() override {
    EndMonitor(world, ended);
    body.join();
  }

  // The local addresses change; the monitor, woken, is asleep again on return.
  void Change(const std::string& found) {
    SetLocal(world, found);
    ASSERT_TRUE(world.Clock.WaitForIdle(1));
  }

  // Lets `duration` pass a minute at a time; true when the monitor listed nothing meanwhile.
  bool SleepsThrough(milliseconds duration) {
    const int calls = world.Local.Calls();
    for (milliseconds passed = 0ms; passed < duration; passed += 1min) {
      world.Clock.Advance(1min);
      if (!world.Clock.WaitForIdle(1)) return false;
    }
    return world.Local.Calls() == calls;
  }

  test::TMonitorWorld world{true};
  TRouterUpdateThread router{world.Context};  // switched only
  TRequestThread monitor{world.Context, router, kA};
  std::promise<void> done;
  std::future<void> ended = done.get_future();
  std::thread body;
};

TEST_F(WatchedMonitor, RunsNoCycleForHoursWhileNothingChanges) {
  ASSERT_TRUE(world.Clock.WaitForIdle(1));
  EXPECT_EQ(world.Local.Calls(), 1);  // the first cycle
  EXPECT_TRUE(SleepsThrough(6h));

  // Unavailable: asleep too, until the address comes back.
  Change("");
  world.Clock.Advance(1000ms);
  ASSERT_TRUE(world.Clock.WaitForIdle(1));
  EXPECT_EQ(world.Drain().size(), 2u);
  world.Clock.Advance(1000ms);  // the cycle after its own write of CurrentIp
  ASSERT_TRUE(world.Clock.WaitForIdle(1));
  EXPECT_TRUE(SleepsThrough(6h));

  Change(kA);
  world.Clock.Advance(1000ms);
  ASSERT_TRUE(world.Clock.WaitForIdle(1));
  EXPECT_EQ(world.Drain(),
            (std::vector<TReport>{AddressLine(kA),
                                  Notice(std::string("Ваш IP адрес вновь стал ") + kA + "!")}));
}

TEST_F(WatchedMonitor, AChangeFromAToBAfterHoursStartsARun) {
  ASSERT_TRUE(world.Clock.WaitForIdle(1));
  EXPECT_TRUE(SleepsThrough(3h));
  EXPECT_EQ(world.Drain(), std::vector<TReport>{});

  Change(kB);
  world.Clock.Advance(1000ms);
  ASSERT_TRUE(world.Clock.WaitForIdle(1));
  EXPECT_EQ(world.Drain(), (std::vector<TReport>{Notice(std::string("Ваш IP адрес изменился с ") +
                                                        kA + " на " + kB + kStarting)}));
  world.Clock.Advance(2000ms);
  ASSERT_TRUE(world.Clock.WaitForIdle(1));
  EXPECT_EQ(world.Drain(), (std::vector<TReport>{AddressLine(kB), UpdateRun()}));
  EXPECT_EQ(world.Address.CurrentIp(), kB);
}

}  // namespace
}  // namespace pelmiro
