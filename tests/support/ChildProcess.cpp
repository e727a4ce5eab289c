/*
 * Starts a test's program with posix_spawn in a process group of its own, with pipes on its
 * standard input and output, and an environment made from this process's own plus the given
 * changes. Output is read into buffer_ by ReadSome, which ReadLine and ReadAll share. Wait reaps
 * the program and caches its status, and KillGroup and the destructor check that status so they
 * never signal a process that has already been reaped.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pelmiro::test {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

TChildProcess::TChildProcess(const std::vector<std::string>& argv, const TEnv& env,
                             const std::string& workDir) {
  std::map<std::string, std::string> vars;
  // Inherited variables go into a map first, so each entry of env can override or remove one and
  // the result is sorted by name.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env) {
    if (value.empty())
      vars.erase(name);
    else
      vars[name] = value;
  }
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : vars) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp and argp point into envStrings and args, so those vectors must not change until
  // posix_spawn has returned.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& s : args) argp.push_back(s.data());
  argp.push_back(nullptr);

  int in[2];
  int out[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child; dup2 clears the flag on the child's
  // own stdin and stdout.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child the leader of a new group, so kill on -pid_ also reaches anything it
  // starts.
  posix_spawnattr_setpgroup(&attr, 0);
  const int rc = ::posix_spawn(&pid_, argp[0], &actions, &attr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in[0]);
  ::close(out[1]);
  // The child's pipe ends were closed just before this, so once the child and its descendants
  // exit, reads see end of file.
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
  if (rc != 0) {
    // On failure pid_ is -1, so the destructor only closes the pipes and neither kills nor waits.
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
}

TChildProcess::~TChildProcess() {
  // A program still running is killed with its group and reaped, waiting up to 5 seconds.
  if (pid_ > 0 && !status_) {
    KillGroup(SIGKILL);
    Wait(5000);
  }
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

std::optional<std::string> TChildProcess::ReadLine(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    // Lines already buffered are returned before anything more is read, so a single read that
    // brings several lines serves several calls.
    if (eof_ || !ReadSome(deadline)) return std::nullopt;
  }
}

bool TChildProcess::ReadSome(Clock::time_point deadline) {
  pollfd p{stdout_fd_, POLLIN, 0};
  // A timeout or a poll error both count as nothing having come in time.
  if (::poll(&p, 1, RemainingMs(deadline)) <= 0) return false;
  char chunk[512];
  const ssize_t n = ::read(stdout_fd_, chunk, sizeof chunk);
  // A read error is handled like end of output.
  if (n <= 0)
    eof_ = true;
  else
    buffer_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

std::string TChildProcess::ReadAll(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!eof_ && RemainingMs(deadline) > 0 && ReadSome(deadline)) {
  }
  std::string all;
  all.swap(buffer_);
  return all;
}

void TChildProcess::CloseStdin() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  stdin_fd_ = -1;
}

std::optional<int> TChildProcess::Wait(int timeoutMs) {
  if (status_) return status_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int raw = 0;
    const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // A program ended by signal 9 gives 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    // If waitpid fails, for instance when there is no such child, nothing is returned at once
    // rather than after the timeout.
    if (done < 0 || RemainingMs(deadline) == 0) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TChildProcess::KillGroup(int signal) {
  if (pid_ > 0 && !status_) ::kill(-pid_, signal);
}

}  // namespace pelmiro::test
