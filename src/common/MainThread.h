#pragma once

#include <functional>

namespace pelmiro {

// Hands work from other threads to the main (user-interface) thread.
class TMainThread {
 public:
  virtual ~TMainThread() = default;

  // Queues `task` for the main thread and returns at once. Tasks posted by one thread run in
  // the order they were posted. Once the message loop has ended, tasks are dropped.
  virtual void Post(std::function<void()> task) = 0;

  // Runs `task` on the main thread and waits until it has returned; an exception it throws is
  // rethrown here. Returns false without running it when the loop has ended, or ends first.
  virtual bool Invoke(std::function<void()> task) = 0;
};

}  // namespace pelmiro
