#pragma once

#include <QDialog>
#include <functional>

#include "settings/SettingsHandler.h"

namespace pelmiro {

// The settings dialog: created once, hidden, shown modally by the main window.
// `rebuildDomainLines` is the main window's RebuildDomainLines, called after a save.
class TSettingsForm : public QDialog {
  Q_OBJECT
 public:
  TSettingsForm(TSettingsHandler& settings, std::function<void()> rebuildDomainLines,
                QWidget* parent = nullptr);
};

}  // namespace pelmiro
