#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/Clock.h"

namespace pelmiro::test {

// A clock whose time moves only when the test says so. Threads that wait on it are woken by
// their own condition, or once Advance has carried the time past their deadline.
class TFakeClock : public TClock {
 public:
  TFakeClock();

  TimePoint Now() override;
  // The time of day set last (12:00 at first), moved on by Advance.
  TTimeOfDay LocalTimeOfDay() override;
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& done) override;

  // Moves the time on; waiters whose deadline has come wake up.
  void Advance(std::chrono::milliseconds duration);
  // The time of day now; later Advance calls move it on, past midnight too.
  void SetTimeOfDay(int hour, int minute);
  // Virtual time since the clock was made.
  std::chrono::milliseconds Elapsed();

  // Waits (in real time, up to `timeout`) until at least `count` threads are blocked in this
  // clock with nothing left to wake them but time or a change of their condition: their
  // condition does not hold and their deadline lies ahead. True when that happened. Conditions
  // are evaluated here under their own mutex, so they must not call the clock.
  bool WaitForIdle(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // How many threads are blocked that way right now.
  int IdleWaiters();

 private:
  struct TWaiter {
    std::mutex* Mutex;
    const std::function<bool()>* Done;
    TimePoint Deadline;
  };

  std::mutex mutex_;
  TimePoint now_;
  TimePoint start_;
  TimePoint midnight_;  // the virtual time at which the current day began
  std::vector<TWaiter*> waiters_;
};

}  // namespace pelmiro::test
