#include "app/Ending.h"

#include <thread>

namespace pelmiro {

std::unique_lock<std::mutex> HoldSavesForExit(std::mutex& settingsLock,
                                              std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(settingsLock, std::try_to_lock);
  while (!lock.owns_lock() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lock.try_lock();
  }
  return lock;
}

}  // namespace pelmiro
