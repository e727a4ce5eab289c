#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/MainThread.h"

namespace pelmiro {

// A main-thread stand-in without an event loop: tasks wait in a queue until the owner drains
// it. Tests use it to run posted work at the moment they choose.
class TQueuedMainThread : public TMainThread {
 public:
  void Post(std::function<void()> task) override;
  bool Invoke(std::function<void()> task) override;

  // Runs the queued tasks, including any that they queue, on the calling thread.
  // Returns how many ran.
  int Drain();
  // Waits up to `timeout_ms` (real time) until a task is queued; true when one is.
  bool WaitForTask(int timeout_ms);
  int Pending() const;
  // Like the end of the message loop: drops what is queued and everything posted later.
  void Stop();

 private:
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> tasks_;
  bool stopped_ = false;
};

}  // namespace pelmiro
