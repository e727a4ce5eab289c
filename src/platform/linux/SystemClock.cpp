#include "platform/Clock.h"

#include <ctime>
#include <thread>

namespace pelmiro {
namespace {

class TSystemClock : public TClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }

  TTimeOfDay LocalTimeOfDay() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return {};
    return {local.tm_hour, local.tm_min};
  }

  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& done) override {
    // The farthest deadline means "no deadline"; converting it for the kernel would overflow.
    if (deadline == TimePoint::max()) {
      cv.wait(lock, done);
      return true;
    }
    return cv.wait_until(lock, deadline, done);
  }

  // The monitor's pauses (every second where it cannot watch the addresses): one system call,
  // where a wait on a condition that nobody signals costs the kernel a futex wait and, on its
  // time-out, a futex wake as well.
  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

TClock& SystemClock() {
  static TSystemClock clock;
  return clock;
}

}  // namespace pelmiro
