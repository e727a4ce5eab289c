#include "ui/TrayIcon.h"

#include "BuildConfig.h"
#include "common/Reports.h"
#include "common/Texts.h"
#include "ui/Pictures.h"
#include "ui/QtText.h"
#include "ui/Trace.h"

namespace pelmiro {

QIcon ProgramIcon() {
  // The sizes a tray or a window's title asks for, and the same at 1.5 and 2 times for scaled
  // screens.
  return PictureIcon(
      {QStringLiteral(":/icons/pelmiro16.png"), QStringLiteral(":/icons/pelmiro24.png"),
       QStringLiteral(":/icons/pelmiro32.png"), QStringLiteral(":/icons/pelmiro48.png"),
       QStringLiteral(":/icons/pelmiro64.png"), QStringLiteral(":/icons/pelmiro72.png"),
       QStringLiteral(":/icons/pelmiro96.png")});
}

QIcon ThemedProgramIcon() {
  return QIcon::fromTheme(QString::fromLatin1(build::AppId), ProgramIcon());
}

TTrayIcon::TTrayIcon(QObject* parent) : QObject(parent) {
  miMaximize_ = pmTray_.addAction(FromCp1251(text::kHideWindow));
  pmTray_.addSeparator();
  miUpdate_ = pmTray_.addAction(FromCp1251(text::kUpdateIp));
  pmTray_.addSeparator();
  miExit_ = pmTray_.addAction(FromCp1251(text::kExit));
  connect(miMaximize_, &QAction::triggered, this, &TTrayIcon::miMaximizeClick);
  connect(miUpdate_, &QAction::triggered, this, &TTrayIcon::miUpdateClick);
  connect(miExit_, &QAction::triggered, this, &TTrayIcon::miExitClick);

  TrayIcon_.setIcon(ThemedProgramIcon());
  TrayIcon_.setToolTip(FromCp1251(text::kAppTitle));
  TrayIcon_.setContextMenu(&pmTray_);
  connect(&TrayIcon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            const bool embedded = Embedded();
            Trace(QStringLiteral("tray: %1%2")
                      .arg(static_cast<int>(reason))
                      .arg(embedded ? QStringLiteral(" embedded") : QString()));
            if (Toggles(reason, embedded)) emit TrayIconDblClick();
          });
}

bool TTrayIcon::Toggles(QSystemTrayIcon::ActivationReason reason, bool embedded) {
  if (reason == QSystemTrayIcon::DoubleClick) return true;
  return reason == QSystemTrayIcon::Trigger && !embedded;
}

// Qt gives an icon in a tray on the session bus no geometry, nor one that found no tray.
bool TTrayIcon::Embedded() const { return !TrayIcon_.geometry().isEmpty(); }

// An icon that stays embedded when its tray has gone is no tray of ours any longer. (Asked only
// of an embedded icon: for one on the bus Qt would ask the bus and wait for its answer.)
bool TTrayIcon::ShowsBalloons() const {
  return Embedded() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::ShowNotice(const QString& text, const QString& title, int kind) {
  if (!ShowsBalloons()) {
    Trace(QStringLiteral("notice to the notification server"));
    desktop_notices_.Show(text, title, kind, kNoticeMs);
    return;
  }
  QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::Information;
  if (kind == nkWarning) icon = QSystemTrayIcon::Warning;
  if (kind == nkError) icon = QSystemTrayIcon::Critical;
  TrayIcon_.showMessage(title, text, icon, kNoticeMs);
}

void TTrayIcon::SetWindowHidden(bool hidden) {
  miMaximize_->setText(FromCp1251(hidden ? text::kShowWindow : text::kHideWindow));
  Trace(QStringLiteral("miMaximize=") + miMaximize_->text());
}

bool TTrayIcon::Available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

// Shown even where there is no tray yet: the icon appears by itself once one comes.
void TTrayIcon::Show() { TrayIcon_.show(); }

}  // namespace pelmiro
