#include "app/Application.h"

#include <QApplication>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/Pelmiro_.h"
#include "common/Texts.h"
#include "monitor/RequestThread.h"
#include "platform/Clock.h"
#include "platform/ExePath.h"
#include "platform/LocalAddresses.h"
#include "platform/SingleInstance.h"
#include "platform/linux/XdgAutostart.h"
#include "settings/SettingsHandler.h"
#include "ui/MessageBoxes.h"
#include "ui/QtText.h"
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

std::uint32_t ClockSeed() {
  const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
}

}  // namespace

int RunPelmiro(int argc, char** argv, const std::string& serviceHost) {
  // The arguments as given, before the toolkit takes out the options it knows.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "Pelmiro needs a graphical desktop: no display was found "
                 "(DISPLAY / WAYLAND_DISPLAY are not set).\n");
    return 1;
  }

  QApplication app(argc, argv);
  InitResources();

  TSingleInstance instance;
  if (instance.Acquire() == TSingleInstance::TStart::AlreadyRunning) {
    // Whether the running instance answered or has no window listening yet, this start ends.
    instance.SendActivation();
    return 0;
  }

  SeedRandom(ClockSeed());
  QApplication::setApplicationName(FromCp1251(text::AppTitle));
  QApplication::setWindowIcon(ProgramIcon());
  // Hiding the window to the tray must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);

  std::string exePath;
  std::string exeDir;
  try {
    exePath = ExePath();
    exeDir = ExeDir();
  } catch (const std::exception& e) {
    ShowErrorBox(nullptr, QString::fromUtf8(e.what()));
    return 1;
  }

  TXdgAutostart autostart;
  TMainForm form(TMainFormDeps{
      .SettingsFolder = exeDir,
      .ExePath = exePath,
      .Autostart = autostart,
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
  form.show();
  // From now on a second start reaches this window. The listener's thread waits until the
  // window has handled the message, then answers; once the loop has ended nothing is handled.
  instance.StartListening(
      [&form] { form.MainThread().Invoke([&form] { form.ActivationMessage(); }); });

  QApplication::exec();

  // Work handed over from now on is dropped.
  form.MainThread().Stop();
  // End without destructors: the monitor, the periodic update and any update workers are never
  // joined and keep using the settings store, the UpdateLock and the address state, which are
  // members of the window. Destroying those while the threads still run would be a race; the
  // kernel ends the threads with the process and releases the instance lock. Nothing is
  // waiting to be saved: every change of the settings was saved when it was made.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace pelmiro
