#include "platform/EndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace pelmiro {
namespace {

constexpr int kCaught[] = {SIGTERM, SIGINT, SIGHUP};

int write_end = -1;

// Only async-signal-safe calls here.
void OnEndSignal(int signal) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  // A full pipe already holds a request to end; this one adds nothing.
  [[maybe_unused]] const ssize_t ignored = ::write(write_end, &byte, 1);
  errno = saved;
}

}  // namespace

int CatchEndSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  write_end = fds[1];
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kCaught) {
    // A signal ignored by whoever started the program (nohup, a background job) stays ignored.
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
  return fds[0];
}

int TakeEndSignal(int fd) {
  int last = 0;
  unsigned char bytes[16];
  for (;;) {
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    if (n > 0) {
      last = bytes[n - 1];
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return last;
  }
}

}  // namespace pelmiro
