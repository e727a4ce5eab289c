#pragma once

#include <QString>

class QWidget;

namespace pelmiro {

// The boxes are modal to `parent` and the windows it belongs to (with no parent: to the whole
// program), and return when the user has closed them.

// The application's standard error box: the error's text, an error icon, one "ОК" button.
void ShowErrorBox(QWidget* parent, const QString& text);
// A box with the information icon and one "ОК" button.
void ShowInfoBox(QWidget* parent, const QString& text, const QString& caption);

}  // namespace pelmiro
