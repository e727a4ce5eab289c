#include "platform/Clock.h"

namespace pelmiro {

void TClock::Sleep(std::chrono::milliseconds duration) {
  // A wait that nobody else can end: its own mutex and condition, a condition that never holds.
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  WaitUntil(lock, never, Now() + duration, [] { return false; });
}

}  // namespace pelmiro
