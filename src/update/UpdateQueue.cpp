#include "update/UpdateQueue.h"

#include <utility>

namespace pelmiro {

TUpdateQueue::~TUpdateQueue() {
  std::deque<std::function<void()>> dropped;
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    dropped.swap(turns_);
  }
  dropped.clear();  // outside the lock, before the wait: what they hold may be what ends the wait
  if (worker_.joinable()) worker_.join();
}

void TUpdateQueue::Add(std::function<void()> turn) {
  const std::lock_guard lock(mutex_);
  turns_.push_back(std::move(turn));
  if (working_) return;
  // The thread of an earlier batch has taken its last turn and is ending, if it has not ended
  // already: it needs the lock no more.
  if (worker_.joinable()) worker_.join();
  try {
    worker_ = std::thread([this] { Work(); });
  } catch (...) {
    // Only this turn waited: with no thread running, the queue was empty.
    turns_.clear();
    throw;
  }
  working_ = true;
}

void TUpdateQueue::Work() {
  std::unique_lock lock(mutex_);
  while (!closing_ && !turns_.empty()) {
    std::function<void()> turn = std::move(turns_.front());
    turns_.pop_front();
    lock.unlock();
    try {
      turn();
    } catch (...) {
      // A turn tells the user of its own failures; one that escapes must not stop the others.
    }
    turn = nullptr;  // what the turn holds goes before the next one begins
    lock.lock();
  }
  working_ = false;
}

}  // namespace pelmiro
