#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

namespace pelmiro {

// The program's own icon (16, 32 and 48 pixels): the tray icon and every window's icon.
QIcon ProgramIcon();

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
// the main window acts on them.
class TTrayIcon : public QObject, public TTrayView {
  Q_OBJECT
 public:
  // How long a notice asks to stay on screen.
  static constexpr int NoticeMs = 3000;

  explicit TTrayIcon(QObject* parent = nullptr);

  void ShowNotice(const QString& text, const QString& title, int kind) override;
  void SetWindowHidden(bool hidden) override;
  bool Available() const override;

  void Show();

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
  QSystemTrayIcon TrayIcon_;
  QMenu pmTray_;
  QAction* miMaximize_ = nullptr;
  QAction* miUpdate_ = nullptr;
  QAction* miExit_ = nullptr;
};

}  // namespace pelmiro
