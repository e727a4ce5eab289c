#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "common/MainThread.h"

namespace pelmiro {

// The queue behind every main-thread hand-over: tasks wait here in the order they were posted
// until the main thread runs them; once stopped (the message loop has ended) everything queued
// is dropped, later posts are dropped and waiting Invokes return false. Subclasses say how the
// main thread learns that work has arrived.
class TTaskQueue : public TMainThread {
 public:
  void Post(std::function<void()> task) override;
  bool Invoke(std::function<void()> task) override;

  void Stop();
  bool Stopped() const;

 protected:
  // Runs the queued tasks, including any that they queue, on the calling thread, each through
  // `run`. Returns how many ran.
  int RunQueued(const std::function<void(const std::function<void()>&)>& run);
  int Pending() const;

  // A task has arrived while no wake-up was outstanding; RunQueued clears the outstanding mark
  // when it finds the queue empty.
  virtual void Wake() {}
  // True on the thread that runs the tasks: an Invoke from there runs its task directly.
  virtual bool OnRunningThread() const { return false; }

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool wake_pending_ = false;
  bool stopped_ = false;
};

}  // namespace pelmiro
