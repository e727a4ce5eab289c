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

class EndToEnd : public testing::Test {
 protected:
  TProgramFolder program_{PELMIRO_EXE};
};

TEST_F(EndToEnd, WithoutADisplayItSaysSoAndFails) {
  TChildProcess run({"/bin/sh", "-c", "exec \"$0\" 2>&1", program_.Exe()}, program_.Env(false));
  const std::string output = run.ReadAll(20000);
  EXPECT_NE(run.Wait(20000).value_or(0), 0);
  EXPECT_NE(output.find("Pelmiro needs a graphical desktop: no display was found"),
            std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(program_.File("pelmi.ini"))) << "nothing was started";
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
    }
    EXPECT_FALSE(fs::exists(program_.File("pelmi.ini")));
    EXPECT_TRUE(IsEmptyFolder(program_.File("run"))) << "no instance lock";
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
  const std::string xvfbRun = test::FindOnPath("xvfb-run");
  if (xvfbRun.empty()) GTEST_SKIP() << "xvfb-run is not installed";

  // Inside the virtual display: the first start, until it listens; then a second start.
  const char* script = R"(
    exe=$1; folder=$2; sock=$XDG_RUNTIME_DIR/PelmiroMutex.sock
    "$exe" >/dev/null 2>&1 & first=$!
    for i in $(seq 1 200); do [ -S "$sock" ] && break; sleep 0.1; done
    [ -S "$sock" ] && echo listening
    [ -f "$folder/pelmi.ini" ] && echo ini-written && cp "$folder/pelmi.ini" "$folder/ini.before"
    timeout 20 "$exe" >/dev/null 2>&1; echo "second=$?"
    cmp -s "$folder/pelmi.ini" "$folder/ini.before" && echo ini-untouched
    kill -0 "$first" 2>/dev/null && echo first-alive
    kill "$first"; wait "$first" 2>/dev/null
    echo done
  )";
  TChildProcess run({xvfbRun, "-a", "-s", "-screen 0 800x600x24", "/bin/bash", "-c", script, "bash",
                     program_.Exe(), program_.Path()},
                    program_.Env(true));
  const std::string output = run.ReadAll(60000);
  EXPECT_TRUE(run.Wait(10000).has_value()) << "still running";
  for (const char* line :
       {"listening", "ini-written", "second=0", "ini-untouched", "first-alive", "done"})
    EXPECT_NE(output.find(std::string(line) + "\n"), std::string::npos) << line << " missing in:\n"
                                                                        << output;
  EXPECT_NE(test::ReadFileBytes(program_.File("pelmi.ini")).find("PrevIpAddr=-1"),
            std::string::npos);
  // A program in a folder its user can write to keeps everything beside itself.
  EXPECT_TRUE(IsEmptyFolder(program_.File("home/config")));
}

}  // namespace
}  // namespace pelmiro
