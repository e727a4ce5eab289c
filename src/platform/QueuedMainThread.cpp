/*
 * Keeps tasks in a queue under one mutex until whichever thread calls Drain runs them in order.
 * Post and Invoke add to the back and wake WaitForTask, and Stop marks the queue stopped so that
 * later tasks are dropped. Invoke blocks its caller until its task has run or has been dropped.
 */
#include "platform/QueuedMainThread.h"

#include <chrono>
#include <future>
#include <memory>

namespace pelmiro {

void TQueuedMainThread::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    tasks_.push_back(std::move(task));
  }
  queued_.notify_all();
}

bool TQueuedMainThread::Invoke(std::function<void()> task) {
  // A task that is dropped unrun destroys its promise, which wakes the waiter below.
  auto job = std::make_shared<std::packaged_task<void()>>(std::move(task));
  auto done = job->get_future();
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    tasks_.push_back([job] { (*job)(); });
  }
  queued_.notify_all();
  // Without this reset the caller's own reference would keep the packaged_task alive after Stop
  // drops the queued copy, and get() would then wait forever.
  job.reset();
  try {
    done.get();
  } catch (const std::future_error&) {
    return false;
  }
  return true;
}

int TQueuedMainThread::Drain() {
  int ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return ran;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // The task runs outside the lock, so it may Post more work, which this same loop then picks
    // up.
    task();
    ++ran;
  }
}

bool TQueuedMainThread::WaitForTask(int timeout_ms) {
  std::unique_lock lock(mutex_);
  return queued_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [this] { return !tasks_.empty(); });
}

int TQueuedMainThread::Pending() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(tasks_.size());
}

void TQueuedMainThread::Stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    dropped.swap(tasks_);
  }
  // `dropped` dies here, outside the lock, breaking the promises of waiting Invokes.
}

}  // namespace pelmiro
