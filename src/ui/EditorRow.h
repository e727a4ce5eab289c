#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

namespace pelmiro {

// The editor laid over one row of the domain grid: a name box over the name column and a masked
// password box over the password column. The grid creates, commits and destroys it. Every key
// that a box does not use ends in the editor: only Enter commits, Escape gives up, Tab moves on,
// Shift+Tab moves back to the name box. The boxes take all that is typed; too long a text is
// refused at the commit, never cut.
class TEditorRow : public QWidget {
  Q_OBJECT
 public:
  // `nameWidth` and `passwordWidth` are the widths of the grid's two columns.
  TEditorRow(int row, int nameWidth, int passwordWidth, const QString& name, QWidget* parent);

  QString EName() const;
  QString EPass() const;
  int Row() const { return row_; }
  QLineEdit* NameBox() const { return name_box_; }
  QLineEdit* PassBox() const { return pass_box_; }
  // The columns changed their widths: the boxes follow.
  void SetColumnWidths(int nameWidth, int passwordWidth);

 signals:
  // Enter (or the keypad's Enter) was pressed in either box.
  void EnterPress(pelmiro::TEditorRow* editor);
  // Escape was pressed in either box.
  void EscapePress(pelmiro::TEditorRow* editor);
  // Either box received the focus.
  void BoxFocused(int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void LayOutBoxes();

  QLineEdit* name_box_;
  QLineEdit* pass_box_;
  int row_;
  int name_width_;
  int password_width_;
};

}  // namespace pelmiro
