#include "ui/TrayIcon.h"

#include "common/Reports.h"
#include "common/Texts.h"
#include "ui/Pictures.h"
#include "ui/QtText.h"
#include "ui/Trace.h"

namespace pelmiro {

QIcon ProgramIcon() {
  return PictureIcon({QStringLiteral(":/icons/pelmiro16.png"),
                      QStringLiteral(":/icons/pelmiro32.png"),
                      QStringLiteral(":/icons/pelmiro48.png")});
}

TTrayIcon::TTrayIcon(QObject* parent) : QObject(parent) {
  miMaximize_ = pmTray_.addAction(FromCp1251(text::HideWindow));
  pmTray_.addSeparator();
  miUpdate_ = pmTray_.addAction(FromCp1251(text::UpdateIp));
  pmTray_.addSeparator();
  miExit_ = pmTray_.addAction(FromCp1251(text::Exit));
  connect(miMaximize_, &QAction::triggered, this, &TTrayIcon::miMaximizeClick);
  connect(miUpdate_, &QAction::triggered, this, &TTrayIcon::miUpdateClick);
  connect(miExit_, &QAction::triggered, this, &TTrayIcon::miExitClick);

  TrayIcon_.setIcon(ProgramIcon());
  TrayIcon_.setToolTip(FromCp1251(text::AppTitle));
  TrayIcon_.setContextMenu(&pmTray_);
  connect(&TrayIcon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick) emit TrayIconDblClick();
          });
}

void TTrayIcon::ShowNotice(const QString& text, const QString& title, int kind) {
  QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::Information;
  if (kind == nkWarning) icon = QSystemTrayIcon::Warning;
  if (kind == nkError) icon = QSystemTrayIcon::Critical;
  TrayIcon_.showMessage(title, text, icon, NoticeMs);
}

void TTrayIcon::SetWindowHidden(bool hidden) {
  miMaximize_->setText(FromCp1251(hidden ? text::ShowWindow : text::HideWindow));
  Trace(QStringLiteral("miMaximize=") + miMaximize_->text());
}

bool TTrayIcon::Available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

// Shown even where there is no tray yet: the icon appears by itself once one comes.
void TTrayIcon::Show() { TrayIcon_.show(); }

}  // namespace pelmiro
