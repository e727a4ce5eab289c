#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace pelmiro {

// A time of day on the local wall clock, as the reports show it.
struct TTimeOfDay {
  int Hour = 0;    // 0 to 23
  int Minute = 0;  // 0 to 59
};

// Time as the monitor, the periodic update and the update workers see it. The program uses the
// steady clock, and the wall clock for the time of day; tests substitute a clock that they
// advance by hand, so that minutes pass in microseconds and the time of day is known.
class TClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~TClock() = default;

  virtual TimePoint Now() = 0;

  // The time of day now on the machine's wall clock, in its time zone: a report that the user
  // reads later says when it was made.
  virtual TTimeOfDay LocalTimeOfDay() = 0;

  // Waits until `deadline` has come or `done()` holds, whichever is first. `lock` (on the mutex
  // that guards what done() reads) is held on entry and on return and released while waiting;
  // whoever changes that state notifies `cv`. Returns done(). TimePoint::max() is no deadline.
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         TimePoint deadline, const std::function<bool()>& done) = 0;

  // The same without a deadline: only `done()` ends it, and no time-out wakes the thread
  // meanwhile. Returns true.
  bool Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
            const std::function<bool()>& done) {
    return WaitUntil(lock, cv, TimePoint::max(), done);
  }

  // Waits `duration` with nothing to wake it early.
  virtual void Sleep(std::chrono::milliseconds duration);
};

// The clocks of the machine.
TClock& SystemClock();

}  // namespace pelmiro
