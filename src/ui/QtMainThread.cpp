#include "ui/QtMainThread.h"

#include <QApplication>
#include <QThread>
#include <exception>
#include <future>
#include <memory>

#include "ui/MessageBoxes.h"

namespace pelmiro {

TQtMainThread::TQtMainThread(QObject* parent) : QObject(parent) {
  if (auto* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &TQtMainThread::Stop);
}

void TQtMainThread::Post(std::function<void()> task) { Enqueue(std::move(task)); }

bool TQtMainThread::Invoke(std::function<void()> task) {
  if (stopped_) return false;
  if (QThread::currentThread() == thread()) {
    task();
    return true;
  }
  // A task that is dropped unrun destroys its promise, which wakes the waiter below.
  auto job = std::make_shared<std::packaged_task<void()>>(std::move(task));
  auto done = job->get_future();
  Enqueue([job] { (*job)(); });
  job.reset();
  try {
    done.get();
  } catch (const std::future_error&) {
    return false;
  }
  return true;
}

void TQtMainThread::Stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    dropped.swap(tasks_);
  }
  // `dropped` dies here, outside the lock, breaking the promises of waiting Invokes.
}

void TQtMainThread::Enqueue(std::function<void()> task) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    tasks_.push_back(std::move(task));
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  if (wake) QMetaObject::invokeMethod(this, &TQtMainThread::RunQueued, Qt::QueuedConnection);
}

void TQtMainThread::RunQueued() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (stopped_ || tasks_.empty()) {
        wake_pending_ = false;
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Handed-over work is an event of the main thread: an error ends it with the standard box.
    try {
      task();
    } catch (const std::exception& e) {
      ShowErrorBox(QApplication::activeWindow(), QString::fromUtf8(e.what()));
    }
  }
}

}  // namespace pelmiro
