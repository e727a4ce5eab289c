#pragma once

#include <condition_variable>
#include <mutex>

#include "common/TaskQueue.h"

namespace pelmiro {

// A main-thread stand-in without an event loop: tasks wait in the queue until the owner drains
// it. Tests use it to run posted work at the moment they choose.
class TQueuedMainThread : public TTaskQueue {
 public:
  // Runs the queued tasks, including any that they queue, on the calling thread.
  // Returns how many ran.
  int Drain();
  // Waits up to `timeout_ms` (real time) until a task is queued; true when one is.
  bool WaitForTask(int timeout_ms);
  using TTaskQueue::Pending;

 protected:
  void Wake() override;

 private:
  std::mutex wake_mutex_;
  std::condition_variable queued_;
};

}  // namespace pelmiro
