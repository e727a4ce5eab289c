/*
 * Checks the system clock's condition wait and its local time of day, then the fake clock: its
 * time of day, its sleepers and its count of idle waiters. The fake clock moves only when Advance
 * is called, so each fake-clock test first waits for the other thread to block on it, then moves
 * time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <utility>

#include "FakeClock.h"
#include "platform/Clock.h"

namespace pelmiro {
namespace {

using namespace std::chrono_literals;

TEST(SystemClockWait, EndsAtOnceWhenTheConditionHoldsOrTheDeadlineHasPassed) {
  TClock& clock = SystemClock();
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock lock(mutex);
  EXPECT_TRUE(clock.WaitUntil(lock, cv, TClock::TimePoint::max(), [] { return true; }));
  // A deadline already past with the condition false ends the wait with false, and the lock is
  // held again afterwards.
  EXPECT_FALSE(clock.WaitUntil(lock, cv, clock.Now() - 1s, [] { return false; }));
  EXPECT_TRUE(lock.owns_lock());
}

TEST(SystemClockWait, WithoutDeadlineEndsWhenTheConditionIsMet) {
  TClock& clock = SystemClock();
  std::mutex mutex;
  std::condition_variable cv;
  bool set = false;
  // The setter may finish before the wait starts or after it; either way the condition is met and
  // the wait ends.
  std::thread setter([&] {
    std::lock_guard guard(mutex);
    set = true;
    cv.notify_all();
  });
  std::unique_lock lock(mutex);
  EXPECT_TRUE(clock.WaitUntil(lock, cv, TClock::TimePoint::max(), [&] { return set; }));
  lock.unlock();
  setter.join();
}

// The time of day in the machine's own time zone, not in UTC.
TEST(SystemClockTimeOfDay, IsTheLocalWallClock) {
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  setenv("TZ", "UTC-05:30", 1);  // 5 h 30 min east of Greenwich
  tzset();
  const auto minutes = [](std::time_t at) {
    std::tm utc{};
    gmtime_r(&at, &utc);
    // Example: at 20:45 UTC this gives (1245 + 330) % 1440 = 135, so 02:15.
    return ((utc.tm_hour * 60 + utc.tm_min) + 5 * 60 + 30) % (24 * 60);
  };
  // Reading the time before and after the call lets the test pass even if a minute ends during it.
  const std::time_t start = std::time(nullptr);
  const TTimeOfDay now = SystemClock().LocalTimeOfDay();
  const std::time_t end = std::time(nullptr);
  if (saved) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  const int shown = now.Hour * 60 + now.Minute;
  EXPECT_TRUE(shown == minutes(start) || shown == minutes(end)) << now.Hour << ":" << now.Minute;
}

TEST(FakeClock, TheTimeOfDayMovesWithTheClock) {
  test::TFakeClock clock;
  const auto at = [&clock] {
    const TTimeOfDay time = clock.LocalTimeOfDay();
    return std::pair{time.Hour, time.Minute};
  };
  EXPECT_EQ(at(), std::pair(12, 0));
  clock.SetTimeOfDay(23, 58);
  EXPECT_EQ(at(), std::pair(23, 58));
  clock.Advance(59s);
  // The minute moves only after a full 60 seconds, so 59 seconds leave it at 23:58.
  EXPECT_EQ(at(), std::pair(23, 58));
  clock.Advance(1s);
  EXPECT_EQ(at(), std::pair(23, 59));
  clock.Advance(2min);
  // From 23:59, two minutes cross midnight and land on 00:01.
  EXPECT_EQ(at(), std::pair(0, 1));
  clock.Advance(24h);
  EXPECT_EQ(at(), std::pair(0, 1));
}

TEST(FakeClock, SleepersWakeOnlyWhenTheTimeHasCome) {
  test::TFakeClock clock;
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    clock.Sleep(1000ms);
    woke = true;
  });
  // The sleeper must already be waiting, or the time could move before its sleep begins.
  ASSERT_TRUE(clock.WaitForIdle(1));
  clock.Advance(999ms);
  ASSERT_TRUE(clock.WaitForIdle(1));
  EXPECT_FALSE(woke);
  clock.Advance(1ms);
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(clock.Elapsed(), 1000ms);
  EXPECT_EQ(clock.IdleWaiters(), 0);
}

TEST(FakeClock, AWaiterWhoseConditionHoldsIsNotIdle) {
  test::TFakeClock clock;
  std::mutex mutex;
  std::condition_variable cv;
  bool go = false;
  std::thread waiter([&] {
    std::unique_lock lock(mutex);
    clock.WaitUntil(lock, cv, TClock::TimePoint::max(), [&] { return go; });
  });
  ASSERT_TRUE(clock.WaitForIdle(1));
  {
    std::lock_guard guard(mutex);
    go = true;
  }
  cv.notify_all();
  // Once its condition holds, the waiter stops counting as idle even before it has returned.
  EXPECT_EQ(clock.IdleWaiters(), 0);
  waiter.join();
}

}  // namespace
}  // namespace pelmiro
