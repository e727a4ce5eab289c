/*
 * Checks that WaitUntil on the system clock returns at once when the condition holds or the
 * deadline is past, and otherwise waits for a notify. For the fake clock, it checks that sleepers
 * wake only when advanced time reaches their deadline, and that a waiter counts as idle only while
 * its condition is false.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
  EXPECT_FALSE(clock.WaitUntil(lock, cv, clock.Now() - 1s, [] { return false; }));
  EXPECT_TRUE(lock.owns_lock());
}

TEST(SystemClockWait, WithoutDeadlineEndsWhenTheConditionIsMet) {
  TClock& clock = SystemClock();
  std::mutex mutex;
  std::condition_variable cv;
  bool set = false;
  // The setter may finish before the wait starts; the test relies on the condition being checked
  // before blocking, so either order ends.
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

TEST(FakeClock, SleepersWakeOnlyWhenTheTimeHasCome) {
  test::TFakeClock clock;
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    clock.Sleep(1000ms);
    woke = true;
  });
  // Waits until the sleeper is blocked, so the advance cannot overtake the Sleep call; 999 ms
  // leaves it asleep, 1 ms more reaches its 1000 ms deadline.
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
  EXPECT_EQ(clock.IdleWaiters(), 0);
  waiter.join();
}

}  // namespace
}  // namespace pelmiro
