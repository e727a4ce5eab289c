#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "MemoryAutostart.h"
#include "common/Errors.h"

namespace pelmiro::test {

// Answers every message box that comes up while it lives, and remembers what each one said.
class TBoxCatcher {
 public:
  struct TBox {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon;
  };

  TBoxCatcher() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      boxes_.push_back({box->windowTitle(), box->text(), box->icon()});
      box->done(QMessageBox::Ok);
    });
    timer_.start();
  }

  const std::vector<TBox>& Boxes() const { return boxes_; }
  void Clear() { boxes_.clear(); }

 private:
  QTimer timer_;
  std::vector<TBox> boxes_;
};

// Shows a top-level widget and makes it the active window, so that clicks move the focus.
inline bool ShowActive(QWidget& widget) {
  widget.show();
  widget.activateWindow();
  QApplication::setActiveWindow(&widget);
  QApplication::processEvents();
  return widget.isVisible() && QApplication::activeWindow() == &widget;
}

// Types `text` into `widget` key by key; characters outside ASCII arrive as key events that carry
// only their text, as an input method delivers them.
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    if (ch.unicode() < 128) {
      QTest::keyClick(widget, ch.toLatin1());
    } else {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(widget, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(widget, &release);
    }
  }
}

// A double-click as a mouse makes it: press, release, the second press (a double-click event)
// and its release. (QTest's own double-click leaves the button held down.)
inline void DoubleClick(QWidget* widget, QPoint at) {
  QTest::mousePress(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// Runs deferred deletions and queued calls.
inline void Settle() {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
}

}  // namespace pelmiro::test
