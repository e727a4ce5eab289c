// The real program, started as a user would, on a virtual display.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BuildConfig.h"

#include "ChildProcess.h"
#include "ProgramFolder.h"
#include "ScratchDir.h"

namespace pelmiro {
namespace {

namespace fs = std::filesystem;
using test::TChildProcess;
using test::TProgramFolder;

// What every script below starts with: its arguments, and helpers that wait by polling.
constexpr const char* Prelude = R"sh(
  set -m  # jobs in process groups of their own, with SIGINT not ignored
  exe=$1; folder=$2; sock=$XDG_RUNTIME_DIR/PelmiroMutex.sock
  # Until the command succeeds, at most 30 s.
  until_ok() { for i in $(seq 1 300); do "$@" && return 0; sleep 0.1; done; return 1; }
  # Sets `code` to the exit code of background job $1 once it has ended (at most 30 s; then it
  # is killed).
  code_of() {
    until_ok eval "! kill -0 $1 2>/dev/null" || { echo "still-running"; kill -9 "$1"; }
    wait "$1"; code=$?
  }
)sh";

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    xvfb_run_ = test::FindOnPath("xvfb-run");
    if (xvfb_run_.empty()) GTEST_SKIP() << "xvfb-run is not installed";
  }

  // Runs `script` with bash inside a virtual display of its own; returns what it printed.
  std::string OnDisplay(const std::string& script) {
    TChildProcess run({xvfb_run_, "-a", "-s", "-screen 0 800x600x24", "/bin/bash", "-c",
                       std::string(Prelude) + script, "bash", program_.Exe(), program_.Path()},
                      program_.Env(true));
    const std::string output = run.ReadAll(150000);
    EXPECT_TRUE(run.Wait(10000).has_value()) << "still running";
    return output;
  }

  static void ExpectLines(const std::string& output, std::initializer_list<const char*> lines) {
    for (const char* line : lines)
      EXPECT_NE(output.find(std::string(line) + "\n"), std::string::npos)
          << line << " missing in:\n"
          << output;
  }

  // No temporary file of an atomic save was left behind.
  void ExpectNoLeftovers() {
    for (const auto& entry : fs::directory_iterator(program_.Path()))
      EXPECT_NE(entry.path().filename().string().rfind(".pelmi", 0), 0u) << entry.path();
  }

  std::string xvfb_run_;
  TProgramFolder program_{PELMIRO_EXE};
};

// A display name that no server answers on this machine.
std::string UnservedDisplay() {
  for (int n = 4077;; ++n)
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) return ":" + std::to_string(n);
}

// With no display at all, or one that is named but cannot be reached, or without the toolkit's
// plugin for the display, a first start says so and ends with code 1: never the toolkit's abort.
TEST(EndToEndWithoutDisplay, FirstStartSaysSoAndFails) {
  const std::string unserved = UnservedDisplay();
  struct Case {
    const char* name;
    TChildProcess::TEnv env;
    std::string says;
    // The toolkit looks for its plugins in an empty folder, as on a machine without them.
    bool noPlugins = false;
  };
  const std::vector<Case> cases = {
      {"none", {}, "no display was found (DISPLAY / WAYLAND_DISPLAY are not set)"},
      {"unserved DISPLAY",
       {{"DISPLAY", unserved}},
       "the display could not be opened (DISPLAY=" + unserved + ", WAYLAND_DISPLAY=)"},
      {"unserved WAYLAND_DISPLAY",
       {{"WAYLAND_DISPLAY", "pelmiro-no-such-display"}},
       "the display could not be opened (DISPLAY=, WAYLAND_DISPLAY=pelmiro-no-such-display)"},
      {"WAYLAND_DISPLAY without the Wayland plugin",
       {{"WAYLAND_DISPLAY", "pelmiro-no-such-display"}},
       // The toolkit tries X11 after Wayland.
       "Qt's platform plugins \"wayland\" (package qt6-wayland), \"xcb\" are not installed, so "
       "the display could not be opened (DISPLAY=, WAYLAND_DISPLAY=pelmiro-no-such-display)",
       true},
      {"DISPLAY without the X11 plugin",
       {{"DISPLAY", unserved}},
       "Qt's platform plugin \"xcb\" is not installed, so the display could not be opened "
       "(DISPLAY=" +
           unserved + ", WAYLAND_DISPLAY=)",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TProgramFolder program(PELMIRO_EXE);
    if (c.noPlugins) {
      fs::create_directories(program.File("no-plugins"));
      test::WriteFileBytes(program.File("qt.conf"),
                           "[Paths]\nPlugins = " + program.File("no-plugins") + "\n");
    }
    TChildProcess::TEnv env = program.Env(false);
    env.insert(env.end(), c.env.begin(), c.env.end());
    TChildProcess run({"/bin/sh", "-c", "exec \"$0\" 2>&1", program.Exe()}, env);
    const std::string output = run.ReadAll(20000);
    EXPECT_EQ(run.Wait(20000), 1) << output;
    EXPECT_NE(output.find("Pelmiro needs a graphical desktop: " + c.says + ".\n"),
              std::string::npos)
        << output;
    EXPECT_FALSE(fs::exists(program.File("pelmi.ini"))) << "nothing was started";
  }
}

// Where no folder for the instance lock can be had (no private runtime folder, and a home that
// cannot hold one), a start says so rather than pass for the only instance.
TEST(EndToEndWithoutDisplay, AStartWithoutAnInstanceLockSaysSo) {
  TProgramFolder program(PELMIRO_EXE);
  test::WriteFileBytes(program.File("file"), "");
  TChildProcess::TEnv env = program.Env(false);
  env.insert(
      env.end(),
      {{"XDG_RUNTIME_DIR", ""}, {"XDG_STATE_HOME", ""}, {"HOME", program.File("file/home")}});
  TChildProcess run({"/bin/sh", "-c", "exec \"$0\" 2>&1", program.Exe()}, env);
  const std::string output = run.ReadAll(20000);
  EXPECT_EQ(run.Wait(20000), 1) << output;  // no display
  EXPECT_NE(output.find("Cannot keep Pelmiro to one instance: Cannot use the folder " +
                        program.File("file/home/.local/state/pelmiro") + ": Not a directory\n"),
            std::string::npos)
      << output;
}

// Whether a folder holds nothing at all.
bool IsEmptyFolder(const std::string& path) {
  return fs::is_directory(path) && fs::directory_iterator(path) == fs::directory_iterator();
}

TEST_F(EndToEnd, HelpAndVersionAnswerWithoutDisplayLockOrFiles) {
  const std::string version = std::string("Pelmiro ") + build::Version + "\n";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string output;  // the start of what it prints
  };
  const std::string noDisplay = "Pelmiro needs a graphical desktop";
  const std::vector<Case> cases = {
      {{"--version"}, 0, version},
      {{"--version", "-u"}, 0, version},
      {{"--help"}, 0, "Usage: pelmiro [-u]\n"},
      {{"--help", "--version"}, 0, "Usage: pelmiro [-u]\n"},
      // Only an exact first argument counts; everything else starts the program as before,
      // which here, without a display, says so.
      {{"-u", "--help"}, 1, noDisplay},
      {{"--HELP"}, 1, noDisplay},
      {{"-h"}, 1, noDisplay},
      {{"--version="}, 1, noDisplay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", program_.Exe()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    TChildProcess run(argv, program_.Env(false));
    const std::string output = run.ReadAll(20000);
    EXPECT_EQ(run.Wait(20000), c.exitCode);
    EXPECT_EQ(output.rfind(c.output, 0), 0u) << output;
    if (c.exitCode == 0) {
      EXPECT_EQ(output.find("graphical desktop"), std::string::npos) << output;
      // A start that goes on takes the instance lock before it looks for a display.
      EXPECT_TRUE(IsEmptyFolder(program_.File("run"))) << "no instance lock";
    }
    EXPECT_FALSE(fs::exists(program_.File("pelmi.ini")));
    EXPECT_TRUE(IsEmptyFolder(program_.File("home/config")));
  }
}

TEST_F(EndToEnd, HelpNamesTheSwitchAndTheFiles) {
  TChildProcess run({program_.Exe(), "--help"}, program_.Env(false));
  const std::string output = run.ReadAll(20000);
  EXPECT_EQ(run.Wait(20000), 0);
  for (const char* text : {"-u ", "--version", "pelmi.ini", "pelmi.patterns", "pelmi.conf",
                           "$XDG_CONFIG_HOME/pelmiro", "~/.config/pelmiro"})
    EXPECT_NE(output.find(text), std::string::npos) << text << " missing in:\n" << output;
}

TEST_F(EndToEnd, FirstRunWritesSettingsAndASecondStartHandsOver) {
  const std::string output = OnDisplay(R"sh(
    "$exe" >/dev/null 2>&1 & first=$!
    until_ok test -S "$sock" && echo listening
    [ -f "$folder/pelmi.ini" ] && echo ini-written && cp "$folder/pelmi.ini" "$folder/ini.before"
    timeout 20 "$exe" >/dev/null 2>&1; echo "second=$?"
    cmp -s "$folder/pelmi.ini" "$folder/ini.before" && echo ini-untouched
    kill -0 "$first" 2>/dev/null && echo first-alive
    kill "$first"; code_of "$first"
    echo done
  )sh");
  ExpectLines(output,
              {"listening", "ini-written", "second=0", "ini-untouched", "first-alive", "done"});
  EXPECT_NE(test::ReadFileBytes(program_.File("pelmi.ini")).find("PrevIpAddr=-1"),
            std::string::npos);
  // A program in a folder its user can write to keeps everything beside itself.
  EXPECT_TRUE(IsEmptyFolder(program_.File("home/config")));
}

// A second start needs no display of its own: it only hands over.
TEST_F(EndToEnd, SecondStartWithoutADisplayHandsOver) {
  const std::string output = OnDisplay(R"sh(
    PELMIRO_TRACE=1 "$exe" 2>"$folder/trace" & first=$!
    until_ok test -S "$sock" && echo listening
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$exe" 2>"$folder/second.err"; echo "second=$?"
    [ -s "$folder/second.err" ] || echo second-silent
    until_ok grep -qx activation "$folder/trace" && echo activated
    kill "$first"; code_of "$first"
  )sh");
  ExpectLines(output, {"listening", "second=0", "second-silent", "activated"});
}

// SIGTERM, SIGINT and SIGHUP end the program through its message loop, as its exit does.
TEST_F(EndToEnd, EndingSignalsEndItCleanly) {
  const std::string output = OnDisplay(R"sh(
    for sig in TERM INT HUP; do
      rm -f "$sock"
      PELMIRO_TRACE=1 "$exe" 2>"$folder/trace" & pid=$!
      until_ok test -S "$sock" || echo "$sig-never-listened"
      cp "$folder/pelmi.ini" "$folder/ini.before"
      kill -s "$sig" "$pid"; code_of "$pid"; echo "$sig=$code"
      cmp -s "$folder/pelmi.ini" "$folder/ini.before" && echo "$sig-settings-intact"
      grep -qx ended "$folder/trace" && echo "$sig-through-the-loop"
    done
  )sh");
  ExpectLines(output, {"TERM=0", "TERM-settings-intact", "TERM-through-the-loop", "INT=0",
                       "INT-settings-intact", "INT-through-the-loop", "HUP=0",
                       "HUP-settings-intact", "HUP-through-the-loop"});
  EXPECT_EQ(output.find("never-listened"), std::string::npos) << output;
  ExpectNoLeftovers();
}

// A settings file far larger than any the program writes is refused at once, with a box that
// names it, and stays as it was; the program goes on without it.
TEST_F(EndToEnd, ASettingsFileTooLargeIsToldAtOnceAndKeptWhole) {
  test::WriteFileBytes(program_.File("pelmi.ini"), "[Config]\nPrevIpAddr=-1\n");
  fs::resize_file(program_.File("pelmi.ini"), (16 << 20) + 1);  // a hole: no disk space taken
  const std::string output = OnDisplay(R"sh(
    cp --sparse=always "${folder}pelmi.ini" "${folder}ini.before"
    PELMIRO_TRACE=1 "$exe" 2>"${folder}trace" & pid=$!
    told="box: Unable to read ${folder}pelmi.ini: the file is larger than 16 MiB"
    until_ok grep -qxF "$told" "${folder}trace" && echo told
    # Closed, the box lets the window come up.
    if command -v xdotool >/dev/null; then
      xdotool search --onlyvisible --name '^Qinsor Pelmiro$' windowfocus --sync key Return 2>/dev/null
      until_ok test -S "$sock" && echo window
    fi
    kill -s TERM "$pid"; code_of "$pid"; echo "code=$code"
    cmp -s "${folder}pelmi.ini" "${folder}ini.before" && echo kept
  )sh");
  ExpectLines(output, {"told", "code=0", "kept"});
  if (!test::FindOnPath("xdotool").empty()) ExpectLines(output, {"window"});
}

// A signal while a modal box holds the program (here the notice before a legacy import, shown
// before the main window exists) still ends it, with code 0 and the settings whole.
TEST_F(EndToEnd, SignalDuringAModalBoxEndsIt) {
  if (test::FindOnPath("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
  test::WriteFileBytes(program_.File("pelmi.conf"), "");
  const std::string output = OnDisplay(R"sh(
    PELMIRO_TRACE=1 "$exe" 2>"$folder/trace" & pid=$!
    until_ok xdotool search --onlyvisible --name '^Morvane Qinsor Pelmiro$' >/dev/null && echo box
    kill -s TERM "$pid"; code_of "$pid"; echo "code=$code"
    [ -f "$folder/pelmi.conf" ] || [ -f "$folder/pelmi.ini" ] && echo settings-kept
  )sh");
  ExpectLines(output, {"box", "code=0", "settings-kept"});
  ExpectNoLeftovers();
}

}  // namespace
}  // namespace pelmiro
