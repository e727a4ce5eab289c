#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/LongLived.h"
#include "common/AddressState.h"
#include "common/NoticePacer.h"
#include "common/Reports.h"
#include "common/StatusList.h"
#include "monitor/MonitorContext.h"
#include "platform/Clock.h"
#include "platform/LocalAddresses.h"
#include "settings/SettingsHandler.h"
#include "ui/QtMainThread.h"
#include "update/HttpClient.h"
#include "update/UpdateContext.h"

class QPushButton;

namespace Ui {
class TMainForm;
}

namespace pelmiro {

class TAboutForm;
class TSettingsForm;
class TStatusListView;
class TTrayIcon;
class TTrayView;

// What the main window is made with. The program passes the real things; tests pass fakes and
// recorders, so that no thread, box or network is involved unless a test wants it.
struct TMainFormDeps {
  // What lives as long as the program: the window uses it and hands it on to the update runs
  // and the monitor, and owns none of it. InitSettings runs on its store as the window is made.
  TLongLived& Parts;
  std::string SettingsFolder;  // holds pelmi.patterns
  TLocalAddresses& Local;
  TClock& Clock;
  std::string ServiceHost;        // the web links of the status list
  std::vector<std::string> Args;  // the command line after the program's name

  // Starts an update run; null: pelmiro::UpdateAll.
  std::function<void(const TUpdateContext&)> RunUpdate;
  // Starts the address monitor at the first showing; null: no monitor.
  std::function<void(const TMonitorContext&)> StartMonitor;
  // The modal boxes (texts and captions are Windows-1251); null: the standard boxes.
  std::function<void(const std::string& text, const std::string& caption)> InfoBox;
  std::function<void(const std::string& utf8Text)> ErrorBox;
  // The tray; null: the window's own tray icon.
  TTrayView* Tray = nullptr;
};

// The main window: the status list, three buttons, and the tray icon's window side. It shows
// what the other parts report and forwards the user's requests to them.
class TMainForm : public QWidget, public TReports {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 465;
  static constexpr int kClientHeight = 401;
  static constexpr int kUpdateTimerInterval = 800;
  // Longest notice text and title, in bytes of the system's code page.
  static constexpr std::size_t kNoticeTextMax = 255;
  static constexpr std::size_t kNoticeTitleMax = 63;
  // Most text rows of a notice: further line breaks show as blanks, so that a reply made of
  // line breaks cannot make a notice taller than the screen.
  static constexpr int kNoticeRowsMax = 6;

  // Runs FormCreate: the settings are loaded, imported or set to their first-run defaults.
  explicit TMainForm(TMainFormDeps deps, QWidget* parent = nullptr);
  // Nothing handed over to the main thread runs once the window is gone.
  ~TMainForm() override;

  // The dialogs that the buttons show, made when first asked for.
  TAboutForm& AboutBox();
  TSettingsForm& SettingsDialog();
  // Null until first made.
  TAboutForm* AboutBoxIfMade() const { return about_.get(); }
  TSettingsForm* SettingsDialogIfMade() const { return settings_form_.get(); }

  // TReports. Main thread only.
  // A notice goes to the tray once the pacer lets it: an error keeps the screen for its display
  // time, and what comes meanwhile waits (TNoticePacer).
  void Notify(const std::string& text, const std::string& title, int kind) override;
  void ShowAddress(const std::string& text) override;
  void SetDomainStatus(int index, const std::string& markup) override;
  void RebuildDomainLines();

  // Starts an update run (UpdateAll, or the one the deps name); the buttons, the tray menu and
  // the start-up timer call it.
  void StartUpdateRun();

  // Start-up.
  void FormShow();
  void UpdateTimerTimer();
  // A waiting notice is due.
  void NoticeTimerTimer();

  // Handlers of the window's controls.
  void bInfoClick();
  void bSettingsClick();
  void bUpdateClick();
  void lbInfoAnchorClick(int index, const QString& anchor);

  // The tray and the window.
  void TrayIconDblClick();  // the toggle
  void miMaximizeClick();
  void miUpdateClick();
  void miExitClick();
  // Ends the message loop, and any modal loop running inside it, for the program to end.
  void EndProgram();
  bool EndRequested() const { return end_requested_; }
  // A second start of the program asked for this window.
  void ActivationMessage();
  bool WindowHidden() const { return window_hidden_; }

  TSettingsHandler& Settings() { return parts_.Settings; }
  TAddressState& Address() { return parts_.Address; }
  std::mutex& UpdateLock() { return parts_.UpdateLock; }
  TQtMainThread& MainThread() { return parts_.MainThread; }
  const TStatusList& StatusList() const { return status_; }
  QTimer& UpdateTimer() { return update_timer_; }
  QTimer& NoticeTimer() { return notice_timer_; }
  TStatusListView* lbInfo() const;
  QPushButton* bInfo() const;
  QPushButton* bSettings() const;
  QPushButton* bUpdate() const;
  TTrayIcon* TrayIcon() const { return own_tray_.get(); }
  TTrayView& Tray() const { return *tray_; }
  // The width a button needs to show its picture and caption uncut.
  static int CaptionWidth(const QPushButton& button);

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void ApplyFont();
  void EnableUpdateTimer();
  void ShowNotice(const TNotice& notice);
  // The notice timer runs while a notice waits, until it is due.
  void WaitForNotice();
  void BringToFront();
  // The program's windows that belong to this one (its dialogs, their boxes), those nearer to it
  // first.
  std::vector<QWidget*> OwnWindows() const;
  static void ShowAgain(QWidget& window);
  void ShowLines();
  std::vector<std::string> DomainsCopy() const;
  void ShowInfoBox(const std::string& text, const std::string& caption);
  void ShowErrorBox(const std::string& utf8Text);
  // A handler's error ends the handler with the standard error box.
  void Guarded(const std::function<void()>& handler);
  TUpdateContext UpdateContext();
  // The update run of the deps, or UpdateAll.
  std::function<void(const TUpdateContext&)> UpdateRun() const;
  TMonitorContext MonitorContext();

  TMainFormDeps deps_;
  TLongLived& parts_;  // deps_.Parts
  std::unique_ptr<Ui::TMainForm> ui_;
  TStatusList status_;
  std::unique_ptr<TTrayIcon> own_tray_;
  TTrayView* tray_ = nullptr;
  std::unique_ptr<TAboutForm> about_;
  std::unique_ptr<TSettingsForm> settings_form_;
  // The dialogs and boxes that went to the tray with the window, to come back with it.
  std::vector<QPointer<QWidget>> put_away_;
  QTimer update_timer_;
  bool update_timer_fired_ = false;
  TNoticePacer notice_pacer_;
  QTimer notice_timer_;
  bool first_show_ = true;      // FirstShow
  bool shown_once_ = false;     // the window was centred when it first came up
  bool window_hidden_ = false;  // WindowHidden
  bool end_requested_ = false;
};

}  // namespace pelmiro
