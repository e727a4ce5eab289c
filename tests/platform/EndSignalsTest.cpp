#include "platform/EndSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace pelmiro {
namespace {

// Runs `body` in a child process, so that the signal handling it sets up stays there; the
// child's exit code is the number of failed checks.
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(EndSignals, ArriveAsBytesAndTheProcessLivesOn) {
  EXPECT_EQ(InChild([] {
              const int fd = CatchEndSignals();
              if (fd < 0) return 50;
              int failures = TakeEndSignal(fd) != 0;
              for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
                ::raise(signal);
                failures += TakeEndSignal(fd) != signal;
              }
              ::raise(SIGTERM);
              ::raise(SIGHUP);
              failures += TakeEndSignal(fd) != SIGHUP;  // the last one counts
              failures += TakeEndSignal(fd) != 0;
              return failures;
            }),
            0);
}

TEST(EndSignals, OneIgnoredAtStartStaysIgnored) {
  EXPECT_EQ(InChild([] {
              ::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
              const int fd = CatchEndSignals();
              if (fd < 0) return 50;
              ::raise(SIGHUP);
              int failures = TakeEndSignal(fd) != 0;
              ::raise(SIGTERM);
              failures += TakeEndSignal(fd) != SIGTERM;
              return failures;
            }),
            0);
}

}  // namespace
}  // namespace pelmiro
