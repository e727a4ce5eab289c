#include "PrivateNetwork.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ScratchDir.h"

extern char** environ;

namespace pelmiro::test {
namespace {

// Set in the copy's environment: where it marks that its test has finished.
constexpr const char* FinishedFileVariable = "PELMIRO_PRIVATE_NETWORK_FINISHED";

// The steps of the way in, as the child reports the one that failed.
enum TStep : int {
  StepNamespaces,
  StepSetgroups,
  StepUidMap,
  StepGidMap,
  StepPrivateMounts,
  StepLoopback,
  StepExec,
  StepBindMount,  // + the index of the file
};

struct TFailure {
  int Step;
  int Error;
};

// Everything the child needs, made before the fork: between fork and exec the child of a
// process with threads may make system calls only, no allocation.
struct TWayIn {
  std::string UidMap;
  std::string GidMap;
  std::vector<std::string> MountSources;
  std::vector<std::string> MountTargets;
  std::string Program;
  std::vector<std::string> Arguments;
  std::vector<std::string> Environment;
  std::vector<char*> Argv;
  std::vector<char*> Envp;
};

[[noreturn]] void Fail(int reportFd, int step) {
  const TFailure failure{step, errno};
  [[maybe_unused]] const ssize_t ignored = write(reportFd, &failure, sizeof failure);
  _exit(127);
}

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

bool LoopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::memcpy(request.ifr_name, "lo", 3);
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return up;
}

// In the child: into the namespaces, the files in place, then the copy of the program. Only
// system calls from here on.
[[noreturn]] void GoIn(const TWayIn& way, int reportFd) {
  // Nothing may outlive the test that made it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  bool ownUsers = unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) == 0;
  if (!ownUsers && (geteuid() != 0 || unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)) {
    Fail(reportFd, StepNamespaces);
  }
  if (ownUsers) {
    // Root inside, as this user outside: enough for the mounts, the loopback and port 53.
    if (!WriteProcFile("/proc/self/setgroups", "deny") && errno != ENOENT) {
      Fail(reportFd, StepSetgroups);
    }
    if (!WriteProcFile("/proc/self/uid_map", way.UidMap)) Fail(reportFd, StepUidMap);
    if (!WriteProcFile("/proc/self/gid_map", way.GidMap)) Fail(reportFd, StepGidMap);
  }
  // The mounts below must not spread to the namespace this test came from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    Fail(reportFd, StepPrivateMounts);
  }
  for (std::size_t i = 0; i < way.MountTargets.size(); ++i) {
    if (mount(way.MountSources[i].c_str(), way.MountTargets[i].c_str(), nullptr, MS_BIND,
              nullptr) != 0) {
      Fail(reportFd, StepBindMount + static_cast<int>(i));
    }
  }
  if (!LoopbackUp()) Fail(reportFd, StepLoopback);
  execve(way.Program.c_str(), way.Argv.data(), way.Envp.data());
  Fail(reportFd, StepExec);
}

std::string Describe(const TFailure& failure, const TWayIn& way) {
  std::string step;
  switch (failure.Step) {
    case StepNamespaces:
      step = "unshare of the user, network and mount namespaces";
      break;
    case StepSetgroups:
      step = "writing /proc/self/setgroups";
      break;
    case StepUidMap:
      step = "writing /proc/self/uid_map";
      break;
    case StepGidMap:
      step = "writing /proc/self/gid_map";
      break;
    case StepPrivateMounts:
      step = "making the mounts private";
      break;
    case StepLoopback:
      step = "bringing the loopback interface up";
      break;
    case StepExec:
      step = "starting " + way.Program;
      break;
    default:
      step = "mounting over " + way.MountTargets.at(failure.Step - StepBindMount);
      break;
  }
  return step + ": " + std::strerror(failure.Error);
}

bool IsGtestVariable(const char* entry) {
  // A copy that shares this run's output file or shard would spoil both.
  return std::strncmp(entry, "GTEST_", 6) == 0 ||
         std::strncmp(entry, FinishedFileVariable, std::strlen(FinishedFileVariable)) == 0;
}

}  // namespace

bool TPrivateNetwork::Inside() { return std::getenv(FinishedFileVariable) != nullptr; }

void TPrivateNetwork::MarkFinished() {
  if (const char* path = std::getenv(FinishedFileVariable)) WriteFileBytes(path, "finished\n");
}

TPrivateNetwork::TRun TPrivateNetwork::RunCurrentTest(
    const std::map<std::string, std::string>& files) {
  TScratchDir scratch;
  TWayIn way;
  way.UidMap = "0 " + std::to_string(getuid()) + " 1";
  way.GidMap = "0 " + std::to_string(getgid()) + " 1";
  for (const auto& [path, contents] : files) {
    way.MountSources.push_back(scratch.File("file" + std::to_string(way.MountSources.size())));
    way.MountTargets.push_back(path);
    WriteFileBytes(way.MountSources.back(), contents);
  }
  const std::string finishedFile = scratch.File("finished");

  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  way.Program = std::filesystem::read_symlink("/proc/self/exe").string();
  way.Arguments = {way.Program,
                   std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()};
  for (char** entry = environ; *entry; ++entry) {
    if (!IsGtestVariable(*entry)) way.Environment.emplace_back(*entry);
  }
  way.Environment.push_back(std::string(FinishedFileVariable) + "=" + finishedFile);
  for (std::string& argument : way.Arguments) way.Argv.push_back(argument.data());
  way.Argv.push_back(nullptr);
  for (std::string& entry : way.Environment) way.Envp.push_back(entry.data());
  way.Envp.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return {std::string("pipe: ") + std::strerror(errno)};
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) GoIn(way, report[1]);
  close(report[1]);
  TRun run;
  if (child < 0) {
    close(report[0]);
    run.NotMade = std::string("fork: ") + std::strerror(errno);
    return run;
  }
  TFailure failure{};
  ssize_t got = 0;
  do {
    got = read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    if (failure.Step == StepExec) {
      ADD_FAILURE() << Describe(failure, way);
    } else {
      run.NotMade = Describe(failure, way);
    }
  }
  run.Finished = std::filesystem::exists(finishedFile);
  return run;
}

}  // namespace pelmiro::test
