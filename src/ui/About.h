#pragma once

#include <QDialog>

namespace pelmiro {

// The About box: created once, hidden, shown modally by the main window.
class TAboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* parent = nullptr);
};

}  // namespace pelmiro
