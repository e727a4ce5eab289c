// The real program as a screen reader sees it: on a desktop of its own, with a private session bus
// (dbus-run-session) and its accessibility bus (at-spi2-core), the tree of its windows is read
// through AT-SPI (python3-pyatspi) by screen_reader_check.py, which also drives the program with
// real X input. Skipped where one of those is missing from the machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MemoryAutostart.h"
#include "ProgramFolder.h"
#include "XSession.h"
#include "common/IpText.h"
#include "settings/SettingsHandler.h"

namespace pelmiro {
namespace {

using test::TChildProcess;
using test::TProgramFolder;
using test::TXSession;

constexpr const char* kPython = "/usr/bin/python3";  // where Debian's python3-pyatspi lives
constexpr const char* kBusLauncher = "/usr/libexec/at-spi-bus-launcher";

// What this machine lacks for the check; empty when nothing.
std::string Missing() {
  std::string missing = TXSession::Missing();
  if (!missing.empty()) return missing;
  for (const char* program : {"dbus-run-session", "dbus-send"}) {
    if (test::FindOnPath(program).empty()) return std::string(program) + " is not installed";
  }
  if (::access(kBusLauncher, X_OK) != 0) return "at-spi2-core is not installed";
  TChildProcess probe({kPython, "-c", "import pyatspi"});
  if (probe.Wait(20000) != 0) return "python3-pyatspi is not installed";
  return {};
}

TEST(ScreenReaderDesktop, WindowsControlsAndTextsAreNamed) {
  const std::string missing = Missing();
  if (!missing.empty()) GTEST_SKIP() << missing;

  TProgramFolder program(PELMIRO_EXE);
  {
    // One domain, no notices, no address yet.
    test::TMemoryAutostart autostart;
    TSettingsHandler settings(program.Path(), program.Exe(), autostart);
    settings.Domains = {"myhome"};
    settings.Passwords = {"secret1"};
    settings.ShowNotifiesInTray = false;
    settings.NotifyOnChange = false;
    settings.PrevIpAddr = kNoAddress;
    settings.Save();
  }
  TXSession session;
  TChildProcess::TEnv env = program.Env(true);
  for (const auto& entry : session.Env()) env.push_back(entry);
  // dbus-run-session gives the run a bus of its own; nothing of an outer session may leak in.
  env.emplace_back("DBUS_SESSION_BUS_ADDRESS", "");
  env.emplace_back("AT_SPI_BUS_ADDRESS", "");

  TChildProcess check({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", "dbus-run-session", "--",
                       kPython, PELMIRO_SCREEN_READER_CHECK, program.Exe()},
                      env);
  const std::string output = check.ReadAll(240000);
  EXPECT_EQ(check.Wait(10000), 0) << output;
  EXPECT_EQ(output.find("FAIL"), std::string::npos) << output;
  EXPECT_NE(output.find("ok   the editor's password box is named"), std::string::npos) << output;
}

}  // namespace
}  // namespace pelmiro
