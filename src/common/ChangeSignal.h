#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pelmiro {

// "Something changed": a count that whoever changes a thing raises, and that a reader compares
// with the count it saw before it last looked, so that no change is lost between a look and the
// wait after it. Safe from any thread; Raise never waits for a reader.
class TChangeSignal {
 public:
  void Raise() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    raised_.notify_all();
  }

  std::uint64_t Count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

  // Waits until the count differs from `seen`, through `wait(lock, condition, done)`, which
  // blocks with `lock` released until `done()` holds or it gives up (a clock's wait, so that
  // tests can drive the time). Returns what `wait` returned: whether the count moved.
  template <typename TWait>
  bool WaitPast(std::uint64_t seen, TWait&& wait) {
    std::unique_lock lock(mutex_);
    return wait(lock, raised_, [this, seen] { return count_ != seen; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable raised_;
  std::uint64_t count_ = 0;
};

}  // namespace pelmiro
