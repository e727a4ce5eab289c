#include "ui/AfterMouseRelease.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <utility>

namespace pelmiro {
namespace {

// Waits for the release of the last mouse button held down, then hands the action back to
// AfterMouseRelease. It lives as long as its context at most.
class TReleaseWatcher : public QObject {
 public:
  TReleaseWatcher(QObject* context, std::function<void()> action)
      : QObject(context), action_(std::move(action)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && action_ &&
        QApplication::mouseButtons() == Qt::NoButton) {
      qApp->removeEventFilter(this);
      AfterMouseRelease(parent(), std::move(action_));
      action_ = nullptr;
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> action_;
};

}  // namespace

void AfterMouseRelease(QObject* context, std::function<void()> action) {
  QTimer::singleShot(0, context, [context, action = std::move(action)]() mutable {
    if (QApplication::mouseButtons() == Qt::NoButton) {
      action();
    } else {
      new TReleaseWatcher(context, std::move(action));
    }
  });
}

}  // namespace pelmiro
