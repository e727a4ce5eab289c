#include "app/Ending.h"

namespace pelmiro {

std::unique_lock<std::timed_mutex> HoldSavesForExit(std::timed_mutex& settingsLock,
                                                    std::chrono::milliseconds limit) {
  std::unique_lock lock(settingsLock, std::defer_lock);
  // Wakes as soon as the save under way lets go of the lock, or when the limit has passed.
  static_cast<void>(lock.try_lock_for(limit));
  return lock;
}

}  // namespace pelmiro
