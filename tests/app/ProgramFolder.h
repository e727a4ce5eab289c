#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "ScratchDir.h"

namespace pelmiro::test {

// The full path of an executable found on PATH; empty when there is none.
inline std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + name;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A copy of a program in a scratch folder of its own (its settings are written beside it), with
// a private home and runtime folder, so that a run never meets the user's files or instance.
class TProgramFolder {
 public:
  explicit TProgramFolder(const std::string& program) : exe_(dir_.File("pelmiro")) {
    std::filesystem::copy_file(program, exe_);
    std::filesystem::create_directories(dir_.File("home/config"));
    std::filesystem::create_directories(dir_.File("run"));
    ::chmod(dir_.File("run").c_str(), 0700);
  }

  const std::string& Exe() const { return exe_; }
  // With a trailing '/'.
  const std::string& Path() const { return dir_.Path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // Where a running instance listens for a second start.
  std::string InstanceSocket() const { return dir_.File("run/PelmiroMutex.sock"); }

  // The environment of a run; without `display`, no display server can be found.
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

 private:
  TScratchDir dir_;
  std::string exe_;
};

}  // namespace pelmiro::test
