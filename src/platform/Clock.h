#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace pelmiro {

// Time as the monitor and the periodic update see it. The program uses the steady clock;
// tests substitute a clock that they advance by hand, so that minutes pass in microseconds.
class TClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~TClock() = default;

  virtual TimePoint Now() = 0;

  // Waits until `deadline` has come or `done()` holds, whichever is first. `lock` (on the mutex
  // that guards what done() reads) is held on entry and on return and released while waiting;
  // whoever changes that state notifies `cv`. Returns done().
  virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         TimePoint deadline, const std::function<bool()>& done) = 0;

  // Waits `duration` with nothing to wake it early.
  virtual void Sleep(std::chrono::milliseconds duration);
};

// The steady clock of the machine.
TClock& SystemClock();

}  // namespace pelmiro
