#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "settings/SettingsHandler.h"

namespace Ui {
class SettingsForm;
}

namespace pelmiro {

class TMorNamePassGridM;

// The settings dialog: created once, hidden, shown modally by the main window.
// `rebuildDomainLines` is the main window's RebuildDomainLines, called after a save.
// Every showing fills it from the store; "ОК" writes it back and saves; "Отмена" and the
// close button leave the store as it was. Closing only hides it.
class TSettingsForm : public QDialog {
  Q_OBJECT
 public:
  TSettingsForm(TSettingsHandler& settings, std::function<void()> rebuildDomainLines,
                QWidget* parent = nullptr);
  ~TSettingsForm() override;

  TMorNamePassGridM* Grid() const;

  // Appends an entry to the grid.
  void AddDomainRow(const std::string& name, const std::string& password);
  // Replaces the store's lists by the grid's rows (the blank row of an empty grid included).
  void GridToSettings();

  // Every way of closing ends here: the dialog is hidden with the result OK, and an editor
  // still open in the grid is dropped (the next showing refills the grid anyway).
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void CentreOverOwner();
  void bAddDomainClick();
  void bDelDomainClick();
  void bSaveClick();
  void bCancelClick();

  std::unique_ptr<Ui::SettingsForm> ui_;
  TSettingsHandler& settings_;
  std::function<void()> rebuild_domain_lines_;
};

}  // namespace pelmiro
