#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelmiro::test {

// A program started by a test, in a process group of its own, with pipes on its standard input
// and output. Whatever is still running when the object goes is killed with its whole group.
class TChildProcess {
 public:
  using TEnv = std::vector<std::pair<std::string, std::string>>;

  // `argv[0]` is the program's path; `env` is added to (or replaces entries of) this process's
  // environment; an empty value removes the variable.
  explicit TChildProcess(const std::vector<std::string>& argv, const TEnv& env = {},
                         const std::string& workDir = {});
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // The next line of its output without the line break; nothing when none came in time or the
  // output ended.
  std::optional<std::string> ReadLine(int timeoutMs);
  // Everything it writes until its output ends, or until the time is up.
  std::string ReadAll(int timeoutMs);
  void CloseStdin();
  // The exit code (128 + signal when a signal ended it); nothing when it is still running.
  std::optional<int> Wait(int timeoutMs);
  void KillGroup(int signal);

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  // Waits until `deadline` for output and reads what came; false when nothing came in time.
  bool ReadSome(std::chrono::steady_clock::time_point deadline);

  std::string buffer_;
  bool eof_ = false;
  std::optional<int> status_;
};

}  // namespace pelmiro::test
