#include "ui/About.h"

namespace pelmiro {

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {}

}  // namespace pelmiro
