#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "common/TaskQueue.h"

namespace pelmiro {

// The program's hand-over to the main thread: a queued call to this object (which lives on the
// main thread) runs the waiting tasks there in the order they came. Stop() — also called when
// the application is about to quit — ends all hand-over.
class TQtMainThread : public QObject, public TTaskQueue {
  Q_OBJECT
 public:
  // Create it on the main thread.
  explicit TQtMainThread(QObject* parent = nullptr);

  // The window that the error box of a failed task belongs to when no modal window is open.
  void SetBoxParent(QWidget* window) { box_parent_ = window; }

 protected:
  void Wake() override;
  bool OnRunningThread() const override;

 private:
  void RunTasks();

  QPointer<QWidget> box_parent_;
};

}  // namespace pelmiro
