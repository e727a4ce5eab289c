#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include "ui/DesktopNotices.h"

namespace pelmiro {

// The program's own icon (16, 32 and 48 pixels): the tray icon and every window's icon.
QIcon ProgramIcon();
// The installed icon, by its name in the desktop's icon theme, so that a tray draws it at the
// size it needs and names it to a panel elsewhere; the program's own pictures where it is not
// installed.
QIcon ThemedProgramIcon();

// What the main window needs of the tray: notices, the caption of the show/hide item, and
// whether the desktop has a tray at all. Tests put a recording fake in its place.
class TTrayView {
 public:
  virtual ~TTrayView() = default;
  // A balloon; `kind` is a NoticeKind. A later notice replaces the one on screen.
  virtual void ShowNotice(const QString& text, const QString& title, int kind) = 0;
  // The menu's show/hide item follows the window: "Показать окно" while it is hidden.
  virtual void SetWindowHidden(bool hidden) = 0;
  // A tray to hide the window to exists on the desktop right now.
  virtual bool Available() const = 0;
};

// The icon in the notification area with its menu pmTray. It only reports the user's choices;
// the main window acts on them. Qt puts it in one of two kinds of tray: one of the X desktop
// (XEmbed), where the icon is a small window of ours in the panel and its balloons are ours too;
// or a tray on the session bus (StatusNotifierItem), where the panel draws the icon and sends a
// click as Activate. Notices that no tray of ours shows as balloons go to the desktop's
// notification server.
class TTrayIcon : public QObject, public TTrayView {
  Q_OBJECT
 public:
  // How long a notice asks to stay on screen.
  static constexpr int kNoticeMs = 3000;

  explicit TTrayIcon(QObject* parent = nullptr);

  void ShowNotice(const QString& text, const QString& title, int kind) override;
  void SetWindowHidden(bool hidden) override;
  bool Available() const override;

  void Show();

  // Whether a report of the tray is the user's toggle (TrayIconDblClick). On the X desktop's tray
  // (`embedded`: our icon has a place on screen) it is the double-click, and a single click does
  // nothing: Qt reports the first click of a double-click as a Trigger too, so acting on both
  // would toggle twice. A tray on the session bus reports no double-click at all: its Activate,
  // a single click, comes as a Trigger, and toggles.
  static bool Toggles(QSystemTrayIcon::ActivationReason reason, bool embedded);
  // Our icon sits in a tray of the X desktop, which shows our balloons.
  bool ShowsBalloons() const;

  QSystemTrayIcon* TrayIcon() { return &TrayIcon_; }
  QMenu* pmTray() { return &pmTray_; }
  QAction* miMaximize() const { return miMaximize_; }
  QAction* miUpdate() const { return miUpdate_; }
  QAction* miExit() const { return miExit_; }

 signals:
  void TrayIconDblClick();
  void miMaximizeClick();
  void miUpdateClick();
  void miExitClick();

 private:
  // The icon has a place of ours on screen: it is embedded in a tray of the X desktop.
  bool Embedded() const;

  QSystemTrayIcon TrayIcon_;
  TDesktopNotices desktop_notices_;
  QMenu pmTray_;
  QAction* miMaximize_ = nullptr;
  QAction* miUpdate_ = nullptr;
  QAction* miExit_ = nullptr;
};

}  // namespace pelmiro
