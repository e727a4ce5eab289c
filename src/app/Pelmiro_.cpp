#include "app/Pelmiro_.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "common/IpText.h"
#include "common/Texts.h"
#include "monitor/AddressFinder.h"
#include "ui/About.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalRun.h"
#include "ui/Pictures.h"
#include "ui/QtText.h"
#include "ui/SettingsForm.h"
#include "ui/StatusListView.h"
#include "ui/Trace.h"
#include "ui/TrayIcon.h"
#include "ui_Pelmiro_.h"
#include "update/AddressQuery.h"
#include "update/UpdateRun.h"

namespace pelmiro {
namespace {

constexpr const char* kPatternsName = "pelmi.patterns";

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Screen readers see the window as a frame named by its title, as they see other programs' main
// windows (a plain top-level widget would be a nameless filler).
QAccessibleInterface* MainWindowAccessible(const QString& key, QObject* object) {
  if (key != QLatin1String(TMainForm::staticMetaObject.className())) return nullptr;
  auto* window = qobject_cast<QWidget*>(object);
  return window ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

void InstallMainWindowAccessible() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&MainWindowAccessible);
}

}  // namespace

int TMainForm::CaptionWidth(const QPushButton& button) {
  // The picture, the gap after it, the text, and the frame on both sides.
  constexpr int kGap = 4;
  constexpr int kFrame = 2;
  return button.iconSize().width() + kGap +
         QFontMetrics(button.font()).horizontalAdvance(button.text()) + 2 * kFrame;
}

TMainForm::TMainForm(TMainFormDeps deps, QWidget* parent)
    : QWidget(parent),
      deps_(std::move(deps)),
      parts_(deps_.Parts),
      ui_(std::make_unique<Ui::TMainForm>()),
      status_(HomePageUrl(deps_.ServiceHost), DonationUrl(deps_.ServiceHost)),
      notice_pacer_(std::chrono::milliseconds(TTrayIcon::kNoticeMs)) {
  InstallMainWindowAccessible();
  ui_->setupUi(this);
  ui_->bInfo->setIcon(PictureIcon({QStringLiteral(":/icons/info.png")}));
  ui_->bSettings->setIcon(PictureIcon({QStringLiteral(":/icons/settings.png")}));
  ui_->bUpdate->setIcon(PictureIcon({QStringLiteral(":/icons/update.png")}));
  setWindowTitle(FromCp1251(text::kAppTitle));
  setWindowIcon(ProgramIcon());
  // A fixed frame with the system menu and minimise, no maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(kClientWidth, kClientHeight);
  ApplyFont();

  ui_->lbInfo->SetLinkColor(Qt::black);
  ui_->lbInfo->SetFramed(true);
  // Users copy their address from here.
  ui_->lbInfo->SetSelectableLine(TStatusList::kAddressLine);
  connect(ui_->lbInfo, &TStatusListView::AnchorClicked, this, &TMainForm::lbInfoAnchorClick);
  connect(ui_->bInfo, &QPushButton::clicked, this, &TMainForm::bInfoClick);
  connect(ui_->bSettings, &QPushButton::clicked, this, &TMainForm::bSettingsClick);
  connect(ui_->bUpdate, &QPushButton::clicked, this, &TMainForm::bUpdateClick);

  parts_.MainThread.SetBoxParent(this);

  update_timer_.setInterval(kUpdateTimerInterval);
  update_timer_.setSingleShot(true);
  connect(&update_timer_, &QTimer::timeout, this, &TMainForm::UpdateTimerTimer);
  notice_timer_.setSingleShot(true);
  connect(&notice_timer_, &QTimer::timeout, this, &TMainForm::NoticeTimerTimer);

  if (deps_.Tray) {
    tray_ = deps_.Tray;
  } else {
    own_tray_ = std::make_unique<TTrayIcon>();
    tray_ = own_tray_.get();
    connect(own_tray_.get(), &TTrayIcon::TrayIconDblClick, this, &TMainForm::TrayIconDblClick);
    connect(own_tray_.get(), &TTrayIcon::miMaximizeClick, this, &TMainForm::miMaximizeClick);
    connect(own_tray_.get(), &TTrayIcon::miUpdateClick, this, &TMainForm::miUpdateClick);
    connect(own_tray_.get(), &TTrayIcon::miExitClick, this, &TMainForm::miExitClick);
    own_tray_->Show();
  }

  FormCreate();
  ShowLines();
}

TMainForm::~TMainForm() {
  // What other threads hand over is for this window; the store's boxes belong to it as well.
  parts_.MainThread.Stop();
  parts_.Settings.ShowInfoBox = nullptr;
}

void TMainForm::ApplyFont() {
  QFont face = font();
  if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) face.setFamily(QStringLiteral("Tahoma"));
  face.setPointSize(8);
  setFont(face);
  // Where the desktop lacks the narrow face, a caption may not fit beside its picture in the
  // fixed button width: the buttons' text gets a little smaller instead of being cut.
  const auto buttons = {ui_->bInfo, ui_->bSettings, ui_->bUpdate};
  const auto tooNarrow = [&buttons] {
    for (const QPushButton* button : buttons) {
      if (CaptionWidth(*button) > button->width()) return true;
    }
    return false;
  };
  for (QFont small = face; tooNarrow() && small.pointSizeF() > 6.5;) {
    small.setPointSizeF(small.pointSizeF() - 0.5);
    for (QPushButton* button : buttons) button->setFont(small);
  }
}

void TMainForm::FormCreate() {
  TSettingsHandler& settings = parts_.Settings;
  settings.ShowInfoBox = [this](const std::string& text, const std::string& caption) {
    ShowInfoBox(text, caption);
  };
  try {
    InitSettings(settings);
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  }
  // A patterns file that is refused is told, and the program goes on as without one.
  std::vector<std::string> patterns;
  try {
    patterns = ReadAddressPatterns(WithSlash(deps_.SettingsFolder) + kPatternsName);
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  }
  std::lock_guard lock(settings.Lock());
  settings.AddressPatterns = std::move(patterns);
}

// The About box and the settings dialog are made the first time they are asked for: a start
// (and most days of the program) never opens them, and their widgets, pictures and bold header
// font need not be paid for. Both are modal to this window only: the tray icon, a window of its
// own, keeps working while one is open.
TAboutForm& TMainForm::AboutBox() {
  if (!about_) {
    about_ = std::make_unique<TAboutForm>(this);
    about_->setWindowModality(Qt::WindowModal);
  }
  return *about_;
}

TSettingsForm& TMainForm::SettingsDialog() {
  if (!settings_form_) {
    settings_form_ = std::make_unique<TSettingsForm>(
        parts_.Settings, [this] { RebuildDomainLines(); }, this);
    settings_form_->setWindowModality(Qt::WindowModal);
  }
  return *settings_form_;
}

TStatusListView* TMainForm::lbInfo() const { return ui_->lbInfo; }
QPushButton* TMainForm::bInfo() const { return ui_->bInfo; }
QPushButton* TMainForm::bSettings() const { return ui_->bSettings; }
QPushButton* TMainForm::bUpdate() const { return ui_->bUpdate; }

// ---- Reports ----

void TMainForm::Notify(const std::string& text, const std::string& title, int kind) {
  if (!parts_.Settings.ShowNotifiesInTray) return;
  // Cut as the system's bytes, so that no character is split by the conversion.
  std::string shown = text.substr(0, kNoticeTextMax);
  int breaks = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\r' && shown[i] != '\n') continue;
    const std::size_t length = shown.compare(i, 2, "\r\n") == 0 ? 2 : 1;
    if (++breaks < kNoticeRowsMax) {
      i += length - 1;
    } else {
      shown.replace(i, length, " ");
    }
  }
  if (auto now =
          notice_pacer_.Offer({shown, title.substr(0, kNoticeTitleMax), kind}, deps_.Clock.Now()))
    ShowNotice(*now);
  WaitForNotice();
}

void TMainForm::NoticeTimerTimer() {
  // Notices switched off meanwhile: what waited is dropped, as it would not have been shown.
  if (auto due = notice_pacer_.TakeDue(deps_.Clock.Now());
      due && parts_.Settings.ShowNotifiesInTray)
    ShowNotice(*due);
  WaitForNotice();
}

void TMainForm::WaitForNotice() {
  const std::optional<TNoticePacer::TTimePoint> due = notice_pacer_.Due();
  if (!due) {
    notice_timer_.stop();
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - deps_.Clock.Now());
  notice_timer_.start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count())));
}

void TMainForm::ShowNotice(const TNotice& notice) {
  const QString text = FromCp1251(notice.Text);
  const QString title = FromCp1251(notice.Title);
  Trace(QStringLiteral("notice %1 %2: %3")
            .arg(notice.Kind)
            .arg(title, QString(text).remove(u'\r').replace(u'\n', u' ')));
  tray_->ShowNotice(text, title, notice.Kind);
}

void TMainForm::ShowAddress(const std::string& text) {
  status_.ShowAddress(text);
  ShowLines();
}

void TMainForm::SetDomainStatus(int index, const std::string& markup) {
  const int line = status_.SetDomainStatus(DomainsCopy(), index, markup);
  if (line < 0) return;
  ShowLines();
  // The line's text is read from a document made for it when the line is out of sight.
  if (Tracing()) Trace(QStringLiteral("line %1: %2").arg(line).arg(ui_->lbInfo->LineText(line)));
}

void TMainForm::RebuildDomainLines() {
  status_.RebuildDomainLines(DomainsCopy());
  ShowLines();
}

void TMainForm::StartUpdateRun() { UpdateRun()(UpdateContext()); }

void TMainForm::ShowLines() { ui_->lbInfo->SetLines(status_.Lines()); }

std::vector<std::string> TMainForm::DomainsCopy() const {
  std::lock_guard lock(parts_.Settings.Lock());
  return parts_.Settings.Domains;
}

TUpdateContext TMainForm::UpdateContext() {
  return TUpdateContext{parts_.Settings, parts_.UpdateLock, parts_.Address, parts_.MainThread,
                        *this,           parts_.Http,       deps_.Clock,    parts_.UpdateQueue};
}

std::function<void(const TUpdateContext&)> TMainForm::UpdateRun() const {
  if (deps_.RunUpdate) return deps_.RunUpdate;
  return [](const TUpdateContext& ctx) { UpdateAll(ctx); };
}

TMonitorContext TMainForm::MonitorContext() {
  // The monitor starts its runs itself, with the same run and context as the window's controls.
  return TMonitorContext{parts_.Settings,
                         parts_.Address,
                         parts_.MainThread,
                         *this,
                         deps_.Local,
                         deps_.Clock,
                         [run = UpdateRun(), ctx = UpdateContext()] { run(ctx); }};
}

// ---- Start-up ----

void TMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shown_once_) {
    shown_once_ = true;
    if (const QScreen* desktop = screen())
      move(desktop->availableGeometry().center() - rect().center());
  }
  // The first showing's work runs once the window is on screen, so that the comparison box
  // stands over it.
  if (first_show_) QMetaObject::invokeMethod(this, &TMainForm::FormShow, Qt::QueuedConnection);
}

void TMainForm::FormShow() {
  if (!first_show_) return;
  first_show_ = false;

  RebuildDomainLines();

  for (THttpClient* http : {&parts_.Http, &parts_.QueryHttp}) {
    http->SetConnectTimeout(THttpClient::kDefaultTimeoutMs);
    http->SetReadTimeout(THttpClient::kDefaultTimeoutMs);
  }

  std::vector<std::string> patterns;
  {
    std::lock_guard lock(parts_.Settings.Lock());
    patterns = parts_.Settings.AddressPatterns;
  }
  std::string current;
  try {
    current = FindLocalAddress(deps_.Local, patterns);
  } catch (const std::exception&) {
    // No address known yet: the monitor keeps looking, and "-u" still counts.
    current.clear();
  }
  parts_.Address.SetCurrentIp(current);
  if (!current.empty()) ShowAddress(current);

  const std::string prev = IpAddrToText(parts_.Settings.PrevIpAddr);
  if (!current.empty() && current != prev && prev != IpAddrToText(kNoAddress)) {
    ShowInfoBox(text::kAddressChangedFirst + prev + text::kAddressChangedMiddle + current +
                    text::kAddressChangedLast,
                text::kInfoTitle);
    EnableUpdateTimer();
  }

  if (deps_.StartMonitor) deps_.StartMonitor(MonitorContext());

  if (!deps_.Args.empty() && deps_.Args[0] == "-u") EnableUpdateTimer();
}

void TMainForm::EnableUpdateTimer() {
  // Enabling it again changes nothing: one run at most.
  if (update_timer_fired_ || update_timer_.isActive()) return;
  update_timer_.start();
}

void TMainForm::UpdateTimerTimer() {
  update_timer_.stop();
  update_timer_fired_ = true;
  Guarded([this] { StartUpdateRun(); });
}

// ---- Controls ----

void TMainForm::bInfoClick() {
  QApplication::beep();
  RunModal(AboutBox());
}

void TMainForm::bSettingsClick() { RunModal(SettingsDialog()); }

void TMainForm::bUpdateClick() {
  Guarded([this] { StartUpdateRun(); });
}

void TMainForm::lbInfoAnchorClick(int /*index*/, const QString& anchor) {
  // A target the system's code page cannot hold is not one of ours.
  const auto target = ToCp1251(anchor);
  if (!target) return;
  Guarded([&] {
    if (!RunAddressQuery(*target, parts_.QueryHttp, parts_.Address, *this))
      ShowInfoBox(text::kServerUnreachable, text::kInfoTitle);
  });
}

// ---- Tray and window ----

void TMainForm::TrayIconDblClick() {
  // Before the window first comes up (a box shown while the program starts) there is nothing to
  // hide or show yet.
  if (!shown_once_) return;
  if (window_hidden_) {
    window_hidden_ = false;
    ShowAgain(*this);
    // Its dialogs come back over it, each over the window it belongs to, as they were: coming
    // back is no new showing, after which a dialog would fill and place itself anew, dropping
    // what the user had typed in it.
    for (const QPointer<QWidget>& window : put_away_) {
      if (!window) continue;
      window->installEventFilter(this);
      ShowAgain(*window);
      window->removeEventFilter(this);
    }
    put_away_.clear();
    BringToFront();
    Trace(QStringLiteral("WindowHidden=0"));
    tray_->SetWindowHidden(false);
  } else {
    window_hidden_ = true;
    // Its open dialogs and boxes go along, still open: alone on screen they would stand for a
    // window that is not there, and the window would come back without them.
    for (QWidget* window : OwnWindows()) {
      if (!window->isVisible()) continue;
      put_away_.emplace_back(window);
      window->hide();
    }
    hide();
    Trace(QStringLiteral("WindowHidden=1"));
    tray_->SetWindowHidden(true);
  }
}

void TMainForm::miMaximizeClick() { TrayIconDblClick(); }

void TMainForm::miUpdateClick() {
  Guarded([this] { StartUpdateRun(); });
}

void TMainForm::miExitClick() { EndProgram(); }

void TMainForm::EndProgram() {
  Trace(QStringLiteral("ending"));
  end_requested_ = true;
  // Every event loop ends, a modal box's as well, and no window is asked first: nothing is
  // saved at the end and nothing may keep the program from ending.
  QCoreApplication::exit(0);
}

void TMainForm::ActivationMessage() {
  Trace(QStringLiteral("activation"));
  Notify(text::kAlreadyRunning, text::kInfoTitle, nkWarning);
  if (window_hidden_)
    TrayIconDblClick();
  else
    BringToFront();
}

std::vector<QWidget*> TMainForm::OwnWindows() const {
  const auto depth = [this](const QWidget* window) {
    int steps = 0;
    for (const QWidget* owner = window->parentWidget(); owner; owner = owner->parentWidget()) {
      ++steps;
      if (owner == this) return steps;
    }
    return 0;
  };
  std::vector<std::pair<int, QWidget*>> found;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (const int steps = depth(window)) found.emplace_back(steps, window);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<QWidget*> windows;
  windows.reserve(found.size());
  for (const auto& [steps, window] : found) windows.push_back(window);
  return windows;
}

void TMainForm::ShowAgain(QWidget& window) {
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
}

void TMainForm::BringToFront() {
  // Minimised where there is no tray to hide to: the window comes back as well.
  if (windowState() & Qt::WindowMinimized) ShowAgain(*this);
  // Minimising the window minimises its dialogs with it. Shown again, it would wait for a modal
  // dialog that stays minimised, out of the user's sight.
  for (QWidget* window : OwnWindows()) {
    if (window->isVisible() && (window->windowState() & Qt::WindowMinimized)) ShowAgain(*window);
  }
  QWidget* front = QApplication::activeModalWidget();
  if (!front || !front->isVisible() || !front->isEnabled()) front = this;
  front->raise();
  front->activateWindow();
}

void TMainForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !(windowState() & Qt::WindowMinimized)) return;
  // Without a tray the window stays an ordinary minimised window: hiding it would leave the
  // user no way back. Whether there is one is decided now, at the moment of minimising.
  if (window_hidden_ || !tray_->Available()) return;
  // After the default handling: hide to the tray. The window keeps its minimised state while it
  // is hidden; the toggle clears it as it shows the window again. Clearing it here, right after
  // hiding, would map the window once more on X11 (leaving the minimised state maps a window),
  // and depending on whether the window manager had yet taken in the hiding, the window would
  // stay on screen while counted as hidden.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!window_hidden_ && (windowState() & Qt::WindowMinimized)) TrayIconDblClick();
      },
      Qt::QueuedConnection);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // Set only on a dialog coming back from the tray, while it comes back.
  if (event->type() == QEvent::Show && watched != this) return true;
  return QWidget::eventFilter(watched, event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Closing the main window ends the program; only minimising hides it.
  event->accept();
  EndProgram();
}

// ---- Boxes ----

void TMainForm::ShowInfoBox(const std::string& text, const std::string& caption) {
  if (deps_.InfoBox)
    deps_.InfoBox(text, caption);
  else
    pelmiro::ShowInfoBox(this, FromCp1251(text), FromCp1251(caption));
}

void TMainForm::ShowErrorBox(const std::string& utf8Text) {
  if (deps_.ErrorBox)
    deps_.ErrorBox(utf8Text);
  else
    pelmiro::ShowErrorBox(this, QString::fromUtf8(utf8Text.c_str()));
}

void TMainForm::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowErrorBox(e.what());
  }
}

}  // namespace pelmiro
