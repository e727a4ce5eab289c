#pragma once

#include <string>

namespace pelmiro::test {

// A fresh folder under the test run's own scratch home, removed with the object.
class TScratchDir {
 public:
  TScratchDir();
  ~TScratchDir();
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;

  // With a trailing '/'.
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Points HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR at a private folder of this test process,
// so nothing a test does can reach the real user's files or autostart entry. Called by the
// tests' main functions before anything else.
void IsolateFromUserFiles();

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace pelmiro::test
