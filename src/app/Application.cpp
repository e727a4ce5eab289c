#include "app/Application.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QtGlobal>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "app/CommandLine.h"
#include "app/Ending.h"
#include "app/LongLived.h"
#include "app/Pelmiro_.h"
#include "common/Texts.h"
#include "monitor/RequestThread.h"
#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/EndSignals.h"
#include "platform/ExePath.h"
#include "platform/LocalAddresses.h"
#include "platform/SettingsFolder.h"
#include "platform/SingleInstance.h"
#include "settings/SettingsHandler.h"
#include "ui/MessageBoxes.h"
#include "ui/QtText.h"
#include "ui/SettingsForm.h"
#include "ui/Trace.h"
#include "ui/TrayIcon.h"

// The resources live in a static library: they are registered by hand, from outside any
// namespace (the macro declares a function of the enclosing one).
static void InitResources() {
  Q_INIT_RESOURCE(pelmiro);
  Q_INIT_RESOURCE(dialogs);
}

namespace pelmiro {
namespace {

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] != '\0';
}

// The desktop platforms need a display server; any other platform asked for by name (for
// example "offscreen") is left to the toolkit.
bool HasDisplay() {
  const std::string platform = EnvSet("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  const bool desktop =
      platform.empty() || platform.rfind("xcb", 0) == 0 || platform.rfind("wayland", 0) == 0;
  return !desktop || EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

QtMessageHandler toolkitHandler = nullptr;
// The platform plugins the toolkit looked for and did not find, in its words' order.
std::vector<std::string> missingPlugins;

// The name in a message of the toolkit's plugin loader that a platform plugin is not installed:
// `Could not find the Qt platform plugin "wayland" in ""`.
void NoteMissingPlugin(const QMessageLogContext& context, const QString& message) {
  static const QString kMissing = QStringLiteral("Could not find the Qt platform plugin \"");
  if (!context.category || std::strcmp(context.category, "qt.qpa.plugin") != 0) return;
  if (!message.startsWith(kMissing)) return;
  const qsizetype end = message.indexOf(u'"', kMissing.size());
  if (end > kMissing.size()) {
    missingPlugins.push_back(message.mid(kMissing.size(), end - kMissing.size()).toStdString());
  }
}

// While the toolkit opens the display. A display that is named but cannot be reached (a stale
// DISPLAY after a remote session, a server gone), or a platform plugin that is not installed,
// ends the toolkit's start with a fatal message and an abort; this start instead says so in our
// words and ends with code 1, like a start without any display. The toolkit's own warnings,
// which name the display or the plugin, still go out first.
void StartMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    NoteMissingPlugin(context, message);
    if (toolkitHandler) toolkitHandler(type, context, message);
    return;
  }
  const auto shown = [](const char* name) {
    return std::string(name) + "=" + (EnvSet(name) ? std::getenv(name) : "");
  };
  std::string plugins;
  for (const std::string& name : missingPlugins) {
    plugins += (plugins.empty() ? "\"" : ", \"") + name + "\"";
    // Debian's package of the toolkit's Wayland plugins.
    if (name.rfind("wayland", 0) == 0) plugins += " (package qt6-wayland)";
  }
  const bool several = missingPlugins.size() > 1;
  const std::string cause = plugins.empty()
                                ? std::string()
                                : std::string("Qt's platform plugin") + (several ? "s " : " ") +
                                      plugins + (several ? " are" : " is") + " not installed, so ";
  std::fprintf(stderr,
               "Pelmiro needs a graphical desktop: %sthe display could not be opened (%s, %s).\n",
               cause.c_str(), shown("DISPLAY").c_str(), shown("WAYLAND_DISPLAY").c_str());
  std::fflush(nullptr);
  // Nothing has been written yet; the kernel releases the instance lock.
  std::_Exit(1);
}

std::uint32_t ClockSeed() {
  const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
}

// The end of the process once the message loop has ended. No destructors run: the monitor, the
// periodic update and any update workers are never joined and keep using the settings store, the
// UpdateLock and the address state; destroying those while the threads still run would be a
// race. The kernel ends the threads with the process and releases the instance lock. Nothing is
// waiting to be saved (every change of the settings was saved when it was made), but a save that
// a worker has begun is let finish.
[[noreturn]] void EndProcess(TLongLived& parts) {
  // Work handed over from now on is dropped.
  parts.MainThread.Stop();
  const auto saves = HoldSavesForExit(parts.Settings.Lock(), kSaveWaitLimit);
  Trace(QStringLiteral("ended"));
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

int RunPelmiro(int argc, char** argv, const std::string& serviceHost) {
  // The arguments as given, before the toolkit takes out the options it knows.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

  // Answered before anything else: no display, no lock, no file is touched.
  if (const auto info = InfoRequested(args)) {
    return std::fputs(info->c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
  }

  // The single-instance rule comes before anything that needs the desktop: a second start hands
  // over and ends even where it cannot reach a display itself.
  TSingleInstance instance;
  const TSingleInstance::TStart start = instance.Acquire();
  if (start == TSingleInstance::TStart::AlreadyRunning) {
    // Whether the running instance answered or has no window listening yet, this start ends.
    instance.SendActivation();
    return 0;
  }
  // Without a lock the program still runs, but says so: it cannot keep to one instance.
  const std::string unguarded = start == TSingleInstance::TStart::Unguarded
                                    ? "Cannot keep Pelmiro to one instance: " + instance.Problem()
                                    : std::string();
  if (!unguarded.empty()) std::fprintf(stderr, "%s\n", unguarded.c_str());

  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "Pelmiro needs a graphical desktop: no display was found "
                 "(DISPLAY / WAYLAND_DISPLAY are not set).\n");
    return 1;
  }

  // From now on SIGTERM, SIGINT and SIGHUP wait in a pipe until the message loop ends the program.
  const int endSignals = CatchEndSignals();
  toolkitHandler = qInstallMessageHandler(StartMessages);
  QApplication app(argc, argv);
  qInstallMessageHandler(toolkitHandler);
  InitResources();

  // A signal ends the program as the tray menu's exit does: every event loop ends, a box's that
  // is open while the program starts as well.
  bool signalled = false;
  std::unique_ptr<QSocketNotifier> signalNotifier;
  if (endSignals >= 0) {
    signalNotifier = std::make_unique<QSocketNotifier>(endSignals, QSocketNotifier::Read);
    QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, [&signalled, endSignals] {
      Trace(QStringLiteral("signal %1").arg(TakeEndSignal(endSignals)));
      signalled = true;
      QCoreApplication::exit(0);
    });
  }

  SeedRandom(ClockSeed());
  QApplication::setApplicationName(FromCp1251(text::kAppTitle));
  // Lets the desktop match the window to the menu entry and its icon.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(build::AppId));
  QApplication::setWindowIcon(ProgramIcon());
  // Hiding the window to the tray must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);

  if (!unguarded.empty()) ShowErrorBox(nullptr, QString::fromUtf8(unguarded.c_str()));

  std::string exePath;
  std::string settingsFolder;
  try {
    exePath = ExePath();
    settingsFolder = SettingsFolder(ExeDir());
  } catch (const std::exception& e) {
    ShowErrorBox(nullptr, QString::fromUtf8(e.what()));
    return 1;
  }

  // What lives as long as the program is made here, once, and handed to the window.
  TLongLived parts(settingsFolder, exePath, SystemAutostart(), serviceHost);
  TMainForm form(TMainFormDeps{
      .Parts = parts,
      .SettingsFolder = settingsFolder,
      .Local = SystemLocalAddresses(),
      .Clock = SystemClock(),
      .ServiceHost = serviceHost,
      .Args = args,
      .RunUpdate = {},
      .StartMonitor = [](const TMonitorContext& ctx) { StartAddressMonitor(ctx); },
      .InfoBox = {},
      .ErrorBox = {},
      .Tray = nullptr,
  });
  // The program may have been told to end already, while a box was shown during its start.
  if (!signalled && !form.EndRequested()) {
    form.show();
    // From now on a second start reaches this window. Its sender is answered once the window
    // has handled the message; once the loop has ended nothing is handled.
    instance.StartListening([&parts, &form](TSingleInstance::TAnswer answer) {
      parts.MainThread.Post([&form, answer = std::move(answer)] {
        form.ActivationMessage();
        answer();
      });
    });
    QApplication::exec();
  }
  EndProcess(parts);
}

}  // namespace pelmiro
