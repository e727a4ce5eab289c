#pragma once

#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/MainThread.h"

namespace pelmiro {

// The program's hand-over to the main thread: tasks wait in a queue of our own, and a queued
// call to this object (which lives on the main thread) runs them there in the order they came.
// Once the message loop has ended (Stop, also called when the application is about to quit),
// everything queued is dropped, later posts are dropped, and Invoke returns false.
class TQtMainThread : public QObject, public TMainThread {
  Q_OBJECT
 public:
  // Create it on the main thread.
  explicit TQtMainThread(QObject* parent = nullptr);

  void Post(std::function<void()> task) override;
  bool Invoke(std::function<void()> task) override;

  // The message loop has ended.
  void Stop();
  bool Stopped() const { return stopped_; }

 private:
  void Enqueue(std::function<void()> task);
  void RunQueued();

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool wake_pending_ = false;
  std::atomic<bool> stopped_{false};
};

}  // namespace pelmiro
