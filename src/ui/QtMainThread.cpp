#include "ui/QtMainThread.h"

#include <QApplication>
#include <QThread>
#include <exception>

#include "ui/MessageBoxes.h"

namespace pelmiro {

TQtMainThread::TQtMainThread(QObject* parent) : QObject(parent) {
  if (auto* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { Stop(); });
}

void TQtMainThread::Wake() {
  QMetaObject::invokeMethod(this, &TQtMainThread::RunTasks, Qt::QueuedConnection);
}

bool TQtMainThread::OnRunningThread() const { return QThread::currentThread() == thread(); }

void TQtMainThread::RunTasks() {
  RunQueued([this](const std::function<void()>& task) {
    // Handed-over work is an event of the main thread: an error ends it with the standard box.
    try {
      task();
    } catch (const std::exception& e) {
      QWidget* parent = QApplication::activeModalWidget();
      if (!parent) parent = box_parent_ ? box_parent_.data() : QApplication::activeWindow();
      ShowErrorBox(parent, QString::fromUtf8(e.what()));
    }
  });
}

}  // namespace pelmiro
