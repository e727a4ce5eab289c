#include "platform/Clock.h"

namespace pelmiro {
namespace {

class TSystemClock : public TClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }

  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& done) override {
    // The farthest deadline means "no deadline"; converting it for the kernel would overflow.
    if (deadline == TimePoint::max()) {
      cv.wait(lock, done);
      return true;
    }
    return cv.wait_until(lock, deadline, done);
  }
};

}  // namespace

TClock& SystemClock() {
  static TSystemClock clock;
  return clock;
}

}  // namespace pelmiro
