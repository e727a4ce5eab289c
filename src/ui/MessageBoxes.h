#pragma once

#include <QString>

class QWidget;

namespace pelmiro {

// The application's standard error box: the error's text, an error icon, one "ОК" button.
void ShowErrorBox(QWidget* parent, const QString& text);
// A modal box with the information icon and one "ОК" button.
void ShowInfoBox(QWidget* parent, const QString& text, const QString& caption);

}  // namespace pelmiro
