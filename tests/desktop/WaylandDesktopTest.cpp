// The real program on a Wayland desktop with no X display: Weston's headless back end.
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <QLibraryInfo>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ProgramFolder.h"
#include "ScratchDir.h"
#include "StubBus.h"
#include "WestonSession.h"

namespace pelmiro {
namespace {

namespace fs = std::filesystem;
using test::TChildProcess;
using test::TProgramFolder;
using test::TStubBus;
using test::TWestonSession;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What this machine lacks for the run; empty when nothing.
std::string Missing() {
  std::string weston = TWestonSession::Missing();
  if (!weston.empty()) return weston;
  const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
  if (!fs::exists((plugins + QStringLiteral("/platforms/libqwayland-generic.so")).toStdString())) {
    return "qt6-wayland is not installed";
  }
  return TStubBus::Missing();
}

// Whether `picture` stands somewhere in `screen` pixel for pixel (a few steps of colour aside).
bool Shows(const QImage& screen, const QImage& picture) {
  const QImage s = screen.convertToFormat(QImage::Format_RGB32);
  const QImage p = picture.convertToFormat(QImage::Format_RGB32);
  const auto same = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 &&
           std::abs(qBlue(a) - qBlue(b)) <= 3;
  };
  // Found by a pixel of the picture's middle, then compared whole.
  const int mx = p.width() / 2;
  const int my = p.height() / 2;
  for (int y = my; y + p.height() - my <= s.height(); ++y) {
    for (int x = mx; x + p.width() - mx <= s.width(); ++x) {
      if (!same(s.pixel(x, y), p.pixel(mx, my))) continue;
      bool all = true;
      for (int py = 0; py < p.height() && all; ++py) {
        for (int px = 0; px < p.width() && all; ++px) {
          all = same(s.pixel(x - mx + px, y - my + py), p.pixel(px, py));
        }
      }
      if (all) return true;
    }
  }
  return false;
}

// Started where only a Wayland display is named, the program opens its window there (the logo
// of its status list appears on the screen), sends its notices to the notification server (a
// second start's notice; Weston has no tray to show them) and ends as asked, with code 0.
TEST(WaylandDesktop, TheWindowShowsWhereOnlyAWaylandDisplayIsNamed) {
  const std::string missing = Missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  TWestonSession weston;
  TProgramFolder program(PELMIRO_EXE);
  TChildProcess::TEnv env = program.Env(false);
  const TChildProcess::TEnv desktop = weston.Env();
  env.insert(env.end(), desktop.begin(), desktop.end());
  const test::TScratchDir busFolder;
  TStubBus bus(PELMIRO_DBUS_STUBS, {"--notifications"}, busFolder.Path());
  env.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.Address());
  env.emplace_back("XDG_CURRENT_DESKTOP", "");
  const TChildProcess::TEnv secondEnv = env;
  env.emplace_back("PELMIRO_TRACE", "1");
  TChildProcess run({"/bin/sh", "-c", "exec \"$0\" 2>&1", program.Exe()}, env);

  const QImage logo(QStringLiteral(PELMIRO_LOGO));
  ASSERT_FALSE(logo.isNull());
  const std::string shot = program.File("screen.png");
  bool shown = false;
  for (const auto deadline = Clock::now() + 30s; !shown && Clock::now() < deadline;) {
    std::this_thread::sleep_for(200ms);
    ASSERT_FALSE(run.Wait(0)) << "the program ended: " << run.ReadAll(1000);
    shown = weston.Screenshot(shot) && Shows(QImage(QString::fromStdString(shot)), logo);
  }
  if (const char* keep = std::getenv("PELMIRO_SHOT_DIR")) {
    fs::create_directories(keep);
    fs::copy_file(shot, fs::path(keep) / "wayland-desktop.png",
                  fs::copy_options::overwrite_existing);
  }
  EXPECT_TRUE(shown) << "the window's logo is not on the screen";

  // A second start, which the running program answers with a notice at the server.
  TChildProcess second({program.Exe()}, secondEnv);
  EXPECT_EQ(second.Wait(30000), 0);
  // Fields of a notice: notify ID APP REPLACES ICON SUMMARY BODY ACTIONS HINTS TIMEOUT.
  bool delivered = false;
  for (const auto deadline = Clock::now() + 30s; !delivered && Clock::now() < deadline;) {
    const std::optional<std::vector<std::string>> record = bus.ReadRecord(200);
    if (!record || record->size() != 10 || (*record)[0] != "notify") continue;
    EXPECT_EQ((*record)[2], "Qinsor Pelmiro") << (*record)[6];
    delivered = (*record)[6] == "Программа уже запущена!";
  }
  EXPECT_TRUE(delivered) << "the second start's notice did not reach the server";

  run.KillGroup(SIGTERM);
  const std::string output = run.ReadAll(20000);
  EXPECT_EQ(run.Wait(20000), 0) << output;
  EXPECT_EQ(output.find("graphical desktop"), std::string::npos) << output;
  EXPECT_NE(output.find("ended\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace pelmiro
