/*
 * Constructs the settings dialog as a QDialog under the given parent.
 */
#include "settings/Settings.h"

namespace pelmiro {

TSettingsForm::TSettingsForm(TSettingsHandler&, std::function<void()>, QWidget* parent)
    : QDialog(parent) {}

}  // namespace pelmiro
