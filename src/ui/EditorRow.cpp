#include "ui/EditorRow.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>

namespace pelmiro {

TEditorRow::TEditorRow(int row, int nameWidth, int passwordWidth, const QString& name,
                       QWidget* parent)
    : QWidget(parent),
      name_box_(new QLineEdit(this)),
      pass_box_(new QLineEdit(this)),
      row_(row),
      name_width_(nameWidth),
      password_width_(passwordWidth) {
  // A click on the editor's frame belongs to the editor, not to the grid under it.
  setAttribute(Qt::WA_NoMousePropagation);
  // Painted in the selection colour, also while the window is inactive. (Without its own role it
  // would take the viewport's, the white face of the list.)
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Highlight);
  QPalette colours = palette();
  colours.setColor(QPalette::Inactive, QPalette::Highlight,
                   colours.color(QPalette::Active, QPalette::Highlight));
  setPalette(colours);

  name_box_->setObjectName(QStringLiteral("xEName"));
  name_box_->setFrame(false);
  name_box_->setText(name);

  pass_box_->setObjectName(QStringLiteral("xEPass"));
  pass_box_->setFrame(false);
  pass_box_->setEchoMode(QLineEdit::Password);

  for (QLineEdit* box : {name_box_, pass_box_}) box->installEventFilter(this);
}

QString TEditorRow::EName() const { return name_box_ ? name_box_->text() : QString(); }

QString TEditorRow::EPass() const { return pass_box_ ? pass_box_->text() : QString(); }

void TEditorRow::SetColumnWidths(int nameWidth, int passwordWidth) {
  name_width_ = nameWidth;
  password_width_ = passwordWidth;
  LayOutBoxes();
}

void TEditorRow::LayOutBoxes() {
  // The editor's own colour shows as a thin frame around the boxes and between them.
  const int box_height = height() - 4;
  name_box_->setGeometry(2, 2, name_width_ - 2, box_height);
  pass_box_->setGeometry(name_width_ + 1, 2, password_width_ - 3, box_height);
}

void TEditorRow::resizeEvent(QResizeEvent* event) {
  LayOutBoxes();
  QWidget::resizeEvent(event);
}

// A key that a box leaves unused (Shift or Ctrl alone, arrows, pages, function keys) ends here:
// passed on to the grid, it would commit the editor in the middle of typing.
void TEditorRow::keyPressEvent(QKeyEvent* event) { event->accept(); }

void TEditorRow::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

bool TEditorRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == name_box_ || watched == pass_box_) {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Shift+Tab mirrors Tab: back from the password box to the name box, and no further (out
      // of the grid it would commit the entry half made). Some keyboards send it as Shift+Tab.
      const bool back_tab = key->key() == Qt::Key_Backtab ||
                            (key->key() == Qt::Key_Tab && key->modifiers() & Qt::ShiftModifier);
      if (back_tab) {
        if (watched == pass_box_) name_box_->setFocus(Qt::BacktabFocusReason);
        return true;
      }
      // Consumed here, so that the dialog never sees them as its own keys.
      switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
          emit EnterPress(this);
          return true;
        case Qt::Key_Escape:
          emit EscapePress(this);
          return true;
        default:
          break;
      }
    } else if (event->type() == QEvent::FocusIn) {
      emit BoxFocused(row_);
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace pelmiro
