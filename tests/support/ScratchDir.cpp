/*
 * Gives the test process one private scratch home, made once under the system temp folder, with
 * config and runtime subfolders that HOME and the XDG variables are pointed at. Each TScratchDir
 * is a fresh mkdtemp folder inside that home and is removed with its object. The first TScratchDir
 * creates the home itself if main has not already done so. ReadFileBytes and WriteFileBytes move
 * whole files as raw bytes and throw on failure.
 */
#include "ScratchDir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pelmiro::test {
namespace {
namespace fs = std::filesystem;

// This is empty until IsolateFromUserFiles runs. As a function-local static, it exists before any
// caller uses it.
std::string& ScratchHome() {
  static std::string home;
  return home;
}

std::string MakeTempDir(const std::string& parent) {
  std::string pattern = parent + "/pelmiro-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed under " + parent);
  return pattern;
}
}  // namespace

void IsolateFromUserFiles() {
  // A second call keeps the first home and its environment.
  if (!ScratchHome().empty()) return;
  const std::string home = MakeTempDir(fs::temp_directory_path().string());
  ScratchHome() = home;
  fs::create_directories(home + "/config");
  fs::create_directories(home + "/runtime");
  // The runtime folder gets owner-only rights (0700), replacing whatever the umask left.
  fs::permissions(home + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
  // The scratch home goes when the test program ends normally.
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(ScratchHome(), ignored);
  });
}

TScratchDir::TScratchDir() {
  IsolateFromUserFiles();
  // The trailing '/' lets File() append a bare name.
  path_ = MakeTempDir(ScratchHome()) + "/";
}

TScratchDir::~TScratchDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The stream is checked after writing, so a failed open and a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace pelmiro::test
