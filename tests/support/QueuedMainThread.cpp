#include "QueuedMainThread.h"

#include <chrono>

namespace pelmiro {

int TQueuedMainThread::Drain() {
  return RunQueued([](const std::function<void()>& task) { task(); });
}

bool TQueuedMainThread::WaitForTask(int timeout_ms) {
  std::unique_lock lock(wake_mutex_);
  return queued_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [this] { return Pending() > 0; });
}

void TQueuedMainThread::Wake() {
  // Taking the mutex orders this notification after a waiter's check of Pending().
  { std::lock_guard lock(wake_mutex_); }
  queued_.notify_all();
}

}  // namespace pelmiro
