// The real program, started as a user would, on a virtual display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "ScratchDir.h"

namespace pelmiro {
namespace {

namespace fs = std::filesystem;
using test::TChildProcess;
using test::TScratchDir;

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The program in a scratch folder of its own (its settings are written beside it), with a
// private home and runtime folder.
class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    exe_ = dir_.File("pelmiro");
    fs::copy_file(PELMIRO_EXE, exe_);
    fs::create_directories(dir_.File("home/config"));
    fs::create_directories(dir_.File("run"));
    ::chmod(dir_.File("run").c_str(), 0700);
  }
  TChildProcess::TEnv Env(bool display) const {
    TChildProcess::TEnv env = {{"HOME", dir_.File("home")},
                               {"XDG_CONFIG_HOME", dir_.File("home/config")},
                               {"XDG_RUNTIME_DIR", dir_.File("run")},
                               {"QT_QPA_PLATFORM", ""}};
    if (!display) {
      env.emplace_back("DISPLAY", "");
      env.emplace_back("WAYLAND_DISPLAY", "");
    }
    return env;
  }

  TScratchDir dir_;
  std::string exe_;
};

TEST_F(EndToEnd, WithoutADisplayItSaysSoAndFails) {
  TChildProcess run({"/bin/sh", "-c", "exec \"$0\" 2>&1", exe_}, Env(false));
  const std::string output = run.ReadAll(20000);
  EXPECT_NE(run.Wait(20000).value_or(0), 0);
  EXPECT_NE(output.find("Pelmiro needs a graphical desktop: no display was found"),
            std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(dir_.File("pelmi.ini"))) << "nothing was started";
}

TEST_F(EndToEnd, FirstRunWritesSettingsAndASecondStartHandsOver) {
  const std::string xvfbRun = FindOnPath("xvfb-run");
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
                     exe_, dir_.Path()},
                    Env(true));
  const std::string output = run.ReadAll(60000);
  EXPECT_TRUE(run.Wait(10000).has_value()) << "still running";
  for (const char* line :
       {"listening", "ini-written", "second=0", "ini-untouched", "first-alive", "done"})
    EXPECT_NE(output.find(std::string(line) + "\n"), std::string::npos) << line << " missing in:\n"
                                                                        << output;
  EXPECT_NE(test::ReadFileBytes(dir_.File("pelmi.ini")).find("PrevIpAddr=-1"), std::string::npos);
}

}  // namespace
}  // namespace pelmiro
