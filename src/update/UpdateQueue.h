#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pelmiro {

// The update turns waiting for their exchange, and the one thread that takes them, in the order
// they were queued. A run of any size thus adds one thread to the process, and only while turns
// wait: the thread ends when the queue is empty and the next turn starts another.
class TUpdateQueue {
 public:
  TUpdateQueue() = default;
  // Drops the turns not begun and waits for the one in progress. The program never destroys its
  // queue; tests do, once their runs are over.
  ~TUpdateQueue();
  TUpdateQueue(const TUpdateQueue&) = delete;
  TUpdateQueue& operator=(const TUpdateQueue&) = delete;

  // Queues `turn` behind every turn queued before it and returns at once; it runs on the queue's
  // thread. Throws std::system_error, keeping nothing of it, when no thread can be had for it.
  void Add(std::function<void()> turn);

 private:
  void Work();

  std::mutex mutex_;
  std::deque<std::function<void()>> turns_;
  bool working_ = false;  // a thread takes the turns; it clears this as it ends
  bool closing_ = false;
  std::thread worker_;  // the last thread started; touched by Add and the destructor only
};

}  // namespace pelmiro
