#include "ui/SettingsForm.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <mutex>
#include <vector>

#include "common/Errors.h"
#include "common/Texts.h"
#include "ui/MessageBoxes.h"
#include "ui/MorNamePassGridM.h"
#include "ui/Pictures.h"
#include "ui/QtText.h"
#include "ui_SettingsForm.h"

namespace pelmiro {

TSettingsForm::TSettingsForm(TSettingsHandler& settings, std::function<void()> rebuildDomainLines,
                             QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::SettingsForm>()),
      settings_(settings),
      rebuild_domain_lines_(std::move(rebuildDomainLines)) {
  ui_->setupUi(this);
  ui_->bAddDomain->setIcon(PictureIcon({QStringLiteral(":/dialogs/add.png")}));
  ui_->bDelDomain->setIcon(PictureIcon({QStringLiteral(":/dialogs/delete.png")}));
  ui_->bSave->setIcon(PictureIcon({QStringLiteral(":/dialogs/ok.png")}));
  ui_->bCancel->setIcon(PictureIcon({QStringLiteral(":/dialogs/cancel.png")}));
  // A fixed dialog with the close button only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(412, 359);

  // A click on a button leaves the focus where it was, so that an editor open in the grid is
  // still open when the button acts: the button commits it itself and sees how that went ("ОК"
  // saves nothing after a refused name; "Удалить" deletes the row being edited and nothing else).
  // Tab still reaches the buttons, and Enter presses the one that has the focus.
  for (QPushButton* button : {ui_->bAddDomain, ui_->bDelDomain, ui_->bSave, ui_->bCancel}) {
    button->setFocusPolicy(Qt::TabFocus);
    button->installEventFilter(this);
  }

  connect(ui_->bAddDomain, &QPushButton::clicked, this, &TSettingsForm::bAddDomainClick);
  connect(ui_->bDelDomain, &QPushButton::clicked, this, &TSettingsForm::bDelDomainClick);
  connect(ui_->bSave, &QPushButton::clicked, this, &TSettingsForm::bSaveClick);
  connect(ui_->bCancel, &QPushButton::clicked, this, &TSettingsForm::bCancelClick);
}

TSettingsForm::~TSettingsForm() = default;

TMorNamePassGridM* TSettingsForm::Grid() const { return ui_->npgDomains; }

void TSettingsForm::showEvent(QShowEvent* event) {
  // Not when the window system merely shows it again (uncovered, restored).
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
  if (!event->spontaneous()) CentreOverOwner();
}

void TSettingsForm::CentreOverOwner() {
  // Qt's own placement guesses the window frames and so lands the dialog up to a frame's height
  // above the middle: the client areas' centres are made to meet instead.
  const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  if (!owner || !owner->isVisible()) return;
  const QPoint clientTopLeft = owner->geometry().center() - rect().center();
  move(clientTopLeft - (geometry().topLeft() - pos()));  // move() places the frame
  setAttribute(Qt::WA_Moved, false);                     // placed anew at every showing
}

void TSettingsForm::FormShow() {
  ui_->npgDomains->ClearEntries();
  ui_->cbNotifyOnChange->setChecked(settings_.NotifyOnChange);
  ui_->cbShowNotifiesInTray->setChecked(settings_.ShowNotifiesInTray);
  ui_->cbAutostart->setChecked(settings_.Autostart);
  ui_->cbModemRouter->setChecked(settings_.ModemRouter);
  std::vector<std::string> domains;
  std::vector<std::string> passwords;
  {
    std::lock_guard guard(settings_.Lock());
    domains = settings_.Domains;
    passwords = settings_.Passwords;
  }
  for (std::size_t i = 0; i < domains.size() && i < passwords.size(); ++i) {
    AddDomainRow(domains[i], passwords[i]);
  }
  ui_->npgDomains->SetCurrentRow(0);
}

void TSettingsForm::AddDomainRow(const std::string& name, const std::string& password) {
  ui_->npgDomains->AddEntry(name, password);
}

void TSettingsForm::GridToSettings() {
  TMorNamePassGridM* grid = ui_->npgDomains;
  std::vector<std::string> domains;
  std::vector<std::string> passwords;
  for (int row = 0; row < grid->RowCount(); ++row) {
    TDomainEntry entry = grid->RowEntry(row);
    domains.push_back(std::move(entry.Name));
    passwords.push_back(std::move(entry.Password));
  }
  // One replacement, so that an update worker never sees a half-written list.
  settings_.ReplaceEntries(std::move(domains), std::move(passwords));
}

void TSettingsForm::bAddDomainClick() {
  TMorNamePassGridM* grid = ui_->npgDomains;
  // The second click of a quick double-click finds the new entry untouched: it stays to be filled
  // in (committed, it would be refused as a name not yet typed).
  if (grid->EditingUntouchedNewEntry()) return;
  grid->CommitEditor();
  if (grid->Editor()) return;  // kept open for a correction, which comes first
  AddDomainRow(text::DomainPlaceholder, text::PasswordPlaceholder);
  grid->OpenEditor(grid->RowCount() - 1, true);
}

void TSettingsForm::bDelDomainClick() {
  TMorNamePassGridM* grid = ui_->npgDomains;
  // The selected row is the one being edited, if any: it goes, edit and all.
  if (grid->EntryCount() >= 2) {
    grid->DeleteRow(grid->CurrentRow());
  } else {
    ShowInfoBox(this, FromCp1251(text::kCannotDeleteLast), FromCp1251(text::kInfoTitle));
  }
}

void TSettingsForm::bSaveClick() {
  // A refused name is told, and the editor stays open for the user to correct it.
  if (!ui_->npgDomains->CommitEditor(TMorNamePassGridM::TOnRefusal::KeepEditor)) return;
  GridToSettings();
  settings_.NotifyOnChange = ui_->cbNotifyOnChange->isChecked();
  settings_.ShowNotifiesInTray = ui_->cbShowNotifiesInTray->isChecked();
  settings_.Autostart = ui_->cbAutostart->isChecked();
  settings_.ModemRouter = ui_->cbModemRouter->isChecked();
  try {
    settings_.Save();
  } catch (const TPelmiroError& error) {
    // The store keeps the dialog's values; the dialog stays open for another try.
    ShowErrorBox(this, QString::fromUtf8(error.what()));
    return;
  }
  if (rebuild_domain_lines_) rebuild_domain_lines_();
  close();
}

void TSettingsForm::bCancelClick() { close(); }

bool TSettingsForm::eventFilter(QObject* watched, QEvent* event) {
  // Enter presses the button that has the focus, once per press as Space does. (The buttons are
  // no default buttons: Enter in the grid's editor only commits the editor.)
  auto* button = qobject_cast<QPushButton*>(watched);
  if (button && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (!key->isAutoRepeat() && button->isEnabled()) button->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TSettingsForm::done(int) {
  ui_->npgDomains->DiscardEditor();
  QDialog::done(QDialog::Accepted);
}

}  // namespace pelmiro
