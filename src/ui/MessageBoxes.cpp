#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace pelmiro {

void ShowErrorBox(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
}

void ShowInfoBox(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox::information(parent, caption, text);
}

}  // namespace pelmiro
