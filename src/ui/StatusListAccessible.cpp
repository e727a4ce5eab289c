/*
 * Exposes a TStatusListView to screen readers as a list whose children are its lines. A factory,
 * installed once, hands Qt a TStatusListAccessible for the list. That interface makes one line
 * interface per line on first request, registers it with QAccessible and keeps its id by line
 * index, so a line always yields the same interface. Line interfaces keep a guarded pointer to the
 * list and ask it for text, place and focus on every call. The notify functions point events at a
 * line by its index.
 */
#include "ui/StatusListAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>
#include <vector>

#include "ui/StatusListView.h"

namespace pelmiro {
namespace {

// One line of the list. Made when a reader asks for it; it asks the list for its text each time.
class TStatusLineAccessible : public QAccessibleInterface {
 public:
  TStatusLineAccessible(TStatusListView* list, int line) : list_(list), line_(line) {}

  // A line whose index has dropped past the list's current count turns invalid but is not deleted.
  bool isValid() const override { return list_ && line_ < list_->LineCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return list_ ? QAccessible::queryAccessibleInterface(list_) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    // Only the Name text is answered; every other kind is empty.
    if (!isValid() || t != QAccessible::Name) return {};
    return list_->LineText(line_);
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = list_->LineRect(line_);
    // LineRect is in viewport coordinates; readers expect screen coordinates, so only the corner
    // is mapped.
    return QRect(list_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    const QRect local = list_->LineRect(line_);
    // A line scrolled out of the viewport reports offscreen.
    if (!local.intersects(list_->viewport()->rect())) state.offscreen = true;
    if (!list_->isVisible()) state.invisible = true;
    // Focused only while the list has the focus and its focused link lies on this line.
    if (list_->FocusedLink().first == line_ && list_->hasFocus()) state.focused = true;
    return state;
  }

 private:
  QPointer<TStatusListView> list_;
  int line_;
};

// The list: a list of its lines (its scroll bar is left out, as a list box's is).
class TStatusListAccessible : public QAccessibleWidget {
 public:
  explicit TStatusListAccessible(TStatusListView* list)
      : QAccessibleWidget(list, QAccessible::List) {}
  ~TStatusListAccessible() override {
    // Registered interfaces belong to QAccessible's registry and are deleted there by id; slots
    // never filled hold 0.
    for (const QAccessible::Id id : items_) {
      if (id != 0) QAccessible::deleteAccessibleInterface(id);
    }
  }

  int childCount() const override { return List()->LineCount(); }

  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    const auto at = static_cast<std::size_t>(index);
    // Grows with 0 slots: asking for child 5 of an empty cache makes six slots and fills only the
    // sixth.
    if (items_.size() <= at) items_.resize(at + 1, 0);
    if (items_[at] == 0) {
      items_[at] =
          QAccessible::registerAccessibleInterface(new TStatusLineAccessible(List(), index));
    }
    return QAccessible::accessibleInterface(items_[at]);
  }

  // Only lines already made can match; any other interface gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] != 0 && QAccessible::accessibleInterface(items_[i]) == child) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    // Readers pass screen coordinates; the lines' rectangles are in viewport coordinates.
    const QPoint at = List()->viewport()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i) {
      const QRect line = List()->LineRect(i);
      // The loop relies on lines running downward: it stops at the first line whose top lies below
      // the point.
      if (line.top() > at.y()) break;
      if (line.contains(at)) return child(i);
    }
    return nullptr;
  }

  QAccessibleInterface* focusChild() const override {
    const int line = List()->FocusedLink().first;
    // No focus child unless the list has the focus and a line holds the focused link.
    return line >= 0 && List()->hasFocus() ? child(line) : nullptr;
  }

 private:
  TStatusListView* List() const { return static_cast<TStatusListView*>(widget()); }

  // The items' ids, by line; 0 for none made yet. A line that is gone leaves an item that is
  // no longer valid, dropped with the list.
  mutable std::vector<QAccessible::Id> items_;
};

QAccessibleInterface* StatusListFactory(const QString& className, QObject* object) {
  // The exact class name is checked first, then qobject_cast confirms the object before an
  // interface is made.
  if (className == QLatin1StringView(TStatusListView::staticMetaObject.className())) {
    if (auto* list = qobject_cast<TStatusListView*>(object)) return new TStatusListAccessible(list);
  }
  return nullptr;
}

}  // namespace

void InstallStatusListAccessibility() {
  // A function-local static is initialised once, so repeated calls install the factory only once.
  static const bool kInstalled = [] {
    QAccessible::installFactory(&StatusListFactory);
    return true;
  }();
  (void)kInstalled;
}

void NotifyStatusLineChanged(TStatusListView* list, int line) {
  // Nothing is sent while no assistive technology is listening.
  if (!QAccessible::isActive()) return;
  // A negative line means the lines changed as a whole, told as a reorder of the list.
  if (line < 0) {
    QAccessibleEvent event(list, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
    return;
  }
  QAccessibleEvent event(list, QAccessible::NameChanged);
  event.setChild(line);
  QAccessible::updateAccessibility(&event);
}

void NotifyStatusLineFocused(TStatusListView* list, int line) {
  // Without a line there is nothing to focus, so negative lines are ignored.
  if (!QAccessible::isActive() || line < 0) return;
  QAccessibleEvent event(list, QAccessible::Focus);
  event.setChild(line);
  QAccessible::updateAccessibility(&event);
}

}  // namespace pelmiro
