/*
 * Implements the main-thread queue. Post appends under the mutex and wakes the subclass only for
 * the first task since the last drain. RunQueued pops tasks and runs them outside the lock until
 * the queue is empty or stopped. Invoke builds on Post with a packaged_task whose future it waits
 * on.
 */
#include "common/TaskQueue.h"

#include <future>
#include <memory>

namespace pelmiro {

void TTaskQueue::Post(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    tasks_.push_back(std::move(task));
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  if (wake) Wake();
}

bool TTaskQueue::Invoke(std::function<void()> task) {
  if (Stopped()) return false;
  if (OnRunningThread()) {
    task();
    return true;
  }
  // A task that is dropped unrun destroys its promise, which wakes the waiter below.
  auto job = std::make_shared<std::packaged_task<void()>>(std::move(task));
  auto done = job->get_future();
  Post([job] { (*job)(); });
  // The queued lambda now holds the only reference: if Stop drops it unrun, the packaged_task
  // dies, get throws future_error and Invoke returns false.
  job.reset();
  try {
    done.get();
  } catch (const std::future_error&) {
    return false;
  }
  return true;
}

void TTaskQueue::Stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    dropped.swap(tasks_);
  }
  // `dropped` dies here, outside the lock, breaking the promises of waiting Invokes.
}

bool TTaskQueue::Stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

int TTaskQueue::RunQueued(const std::function<void(const std::function<void()>&)>& run) {
  int ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (stopped_ || tasks_.empty()) {
        wake_pending_ = false;
        return ran;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    run(task);
    ++ran;
  }
}

int TTaskQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(tasks_.size());
}

}  // namespace pelmiro
