// A stand-in for the program's start, for the single-instance tests: two real processes.
//
//   instance_probe first [--no-listen]  takes the lock, prints "first" (or "running" when another
//                                       process holds it), prints "activation" for each activation
//                                       message, and ends when its standard input closes.
//   instance_probe second               hands over to the running process and prints the outcome:
//                                       "answered", "no-listener" or "failed" (or "first" when
//                                       nobody holds the lock).
// Either prints "unguarded: <why>" and ends when no lock can be had.
// The folder is the one the program uses (XDG_RUNTIME_DIR, or the fallback in the home).
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/SingleInstance.h"

namespace {

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Bounded, so that a forgotten probe never outlives its test for long.
void WaitForStdinToClose() {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  for (int i = 0; i < 600; ++i) {
    if (::poll(&in, 1, 100) > 0) {
      char byte;
      if (::read(STDIN_FILENO, &byte, 1) <= 0) return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using pelmiro::TSingleInstance;
  if (argc < 2) return 64;
  TSingleInstance instance;
  const TSingleInstance::TStart start = instance.Acquire();
  if (start == TSingleInstance::TStart::Unguarded) {
    std::printf("unguarded: %s\n", instance.Problem().c_str());
    std::fflush(stdout);
    return 5;
  }
  const bool running = start == TSingleInstance::TStart::AlreadyRunning;

  if (std::strcmp(argv[1], "second") == 0) {
    if (!running) {
      Say("first");
      return 3;
    }
    switch (instance.SendActivation()) {
      case TSingleInstance::THandOver::Answered:
        Say("answered");
        break;
      case TSingleInstance::THandOver::NoListener:
        Say("no-listener");
        break;
      case TSingleInstance::THandOver::Failed:
        Say("failed");
        break;
    }
    return 0;
  }

  if (std::strcmp(argv[1], "first") != 0) return 64;
  if (running) {
    Say("running");
    return 2;
  }
  const bool listen = !(argc > 2 && std::strcmp(argv[2], "--no-listen") == 0);
  if (listen && !instance.StartListening([](TSingleInstance::TAnswer answer) {
        Say("activation");
        answer();
      })) {
    Say("no-socket");
    return 4;
  }
  Say("first");
  WaitForStdinToClose();
  return 0;
}
