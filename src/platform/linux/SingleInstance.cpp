#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/Errors.h"
#include "platform/linux/XdgBaseFolders.h"

namespace pelmiro {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* LockName = "PelmiroMutex.lock";
constexpr const char* SocketName = "PelmiroMutex.sock";
// Clients served at once; more wait in the socket's queue.
constexpr std::size_t MaxClients = 32;
// How often a second start tries again while the listener's queue is full.
constexpr int ConnectRetryMs = 20;
// How long the listener leaves waiting connections in the queue when it cannot take one (no
// descriptor left): the socket stays readable, and polling it at once again would spin.
constexpr auto AcceptPause = std::chrono::milliseconds(200);

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int RemainingMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Waits until `fd` is ready for `events` (or has an error or hang-up to report); false when the
// deadline passed first.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, RemainingMs(deadline));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

// The socket's address: its path in the folder, or, when that is too long for an address (a
// long home folder), the same file reached through the folder that this process holds open.
bool SocketAddress(const std::string& folder, int folderFd, sockaddr_un& addr) {
  std::string path = folder + "/" + SocketName;
  if (path.size() >= sizeof addr.sun_path) {
    path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + SocketName;
  }
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (folderFd < 0 || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The peer of a connected Unix socket runs as this process's user.
bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

// On a non-blocking socket, before the deadline.
bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Reads until the peer closes its side, at most `limit` bytes (one more than is ever expected,
// so that an over-long reply shows), before the deadline. False on a time-out or an error.
bool ReceiveAll(int fd, std::size_t limit, std::string& out, Clock::time_point deadline) {
  out.clear();
  char buffer[64];
  while (out.size() < limit) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(fd, POLLIN, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// A folder that this user alone may enter: owned by the user, no access for anyone else.
bool OwnFolder(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The runtime folder as the base-directory convention has it: an absolute path to a folder
// owned by this user, with mode 0700.
bool UsableRuntimeFolder(const char* path) {
  if (!path || path[0] != '/') return false;
  struct stat st {};
  return ::stat(path, &st) == 0 && OwnFolder(st) && (st.st_mode & 0777) == 0700;
}

// A folder of the fallback: ours alone, or not at all. A folder of ours that is open to others
// (an odd umask, a hand-made one) is closed: only we can have put anything into it.
void TakePrivateFolder(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    throw TPelmiroError("Cannot use the folder " + path + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) throw TPelmiroError("Not a folder: " + path);
  if (st.st_uid != ::geteuid()) throw TPelmiroError("The folder belongs to another user: " + path);
  if ((st.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
    throw TPelmiroError("The folder is open to other users: " + path);
}

// The machine's name as a part of a file name: letters, digits, '.', '-' and '_' as they are,
// anything else as '_'.
std::string HostPart() {
  utsname names{};
  std::string host = ::uname(&names) == 0 ? names.nodename : "";
  for (char& c : host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return host;
}

// Opens this user's own lock file `name` in our private folder. Whatever else stands there (a
// file of another user, a link) was not made by this program for this user: it is removed and
// the file made anew. -1 when that cannot be done.
int OpenOwnLockFile(int folderFd, const char* name) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd =
        ::openat(folderFd, name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd >= 0) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) return fd;
      ::close(fd);
    } else if (errno != ELOOP && errno != EACCES && errno != EPERM) {
      return -1;
    }
    if (::unlinkat(folderFd, name, 0) != 0 && errno != ENOENT) return -1;
  }
  return -1;
}

}  // namespace

// What the listener's thread shares with the answers, which may come from any thread and after
// the listener has gone.
struct TSingleInstance::TShared {
  TShared() {
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
  }
  ~TShared() {
    CloseFd(wake[0]);
    CloseFd(wake[1]);
  }
  void Wake() const {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake[1], &byte, 1);
  }

  std::mutex mutex;
  std::vector<std::uint64_t> answered;  // ids of clients whose activation was handled
  bool stopping = false;
  int wake[2] = {-1, -1};
};

std::string InstanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (UsableRuntimeFolder(runtime)) return runtime;
  // Not the shared temporary folder: there any user can make a folder of our name first.
  const std::string state = XdgStateHome();
  if (state.empty()) {
    throw TPelmiroError(
        "No folder for the instance lock: XDG_RUNTIME_DIR names no private folder and there is "
        "no home folder");
  }
  const std::string base = state + "/pelmiro";
  std::string folder = base + "/instance-" + HostPart();
  MakePrivateFolders(folder + "/");
  TakePrivateFolder(base);
  TakePrivateFolder(folder);
  return folder;
}

TSingleInstance::TSingleInstance(std::string folder) : folder_(std::move(folder)) {}

TSingleInstance::~TSingleInstance() {
  if (listener_.joinable()) {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->stopping = true;
    }
    shared_->Wake();
    listener_.join();
  }
  CloseFd(listen_fd_);
  CloseFd(lock_fd_);
  CloseFd(folder_fd_);
}

bool TSingleInstance::OpenFolder() {
  if (folder_fd_ >= 0) return true;
  try {
    if (folder_.empty()) folder_ = InstanceFolder();
  } catch (const TPelmiroError& e) {
    problem_ = e.what();
    return false;
  }
  folder_fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0) {
    problem_ = "Cannot use the folder " + folder_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

TSingleInstance::TStart TSingleInstance::Acquire() {
  if (!OpenFolder()) return TStart::Unguarded;
  const int fd = OpenOwnLockFile(folder_fd_, LockName);
  if (fd < 0) {
    problem_ =
        "Cannot open the lock file " + folder_ + "/" + LockName + ": " + std::strerror(errno);
    return TStart::Unguarded;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    lock_fd_ = fd;
    return TStart::First;
  }
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return TStart::AlreadyRunning;
  problem_ = "Cannot lock the file " + folder_ + "/" + LockName + ": " + std::strerror(error);
  return TStart::Unguarded;
}

TSingleInstance::THandOver TSingleInstance::SendActivation(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  sockaddr_un addr{};
  if (!OpenFolder() || !SocketAddress(folder_, folder_fd_, addr)) return THandOver::Failed;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return THandOver::Failed;
  // Not connected yet: a full queue of the listener (EAGAIN) is tried again until the deadline.
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN && RemainingMs(deadline) > 0) {
      ::poll(nullptr, 0, std::min(ConnectRetryMs, RemainingMs(deadline)));
      continue;
    }
    if (error == EINPROGRESS && WaitFor(fd, POLLOUT, deadline)) {
      int pending = 0;
      socklen_t len = sizeof pending;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len) == 0 && pending == 0) break;
    }
    CloseFd(fd);
    return (error == ENOENT || error == ECONNREFUSED) ? THandOver::NoListener : THandOver::Failed;
  }
  THandOver result = THandOver::Failed;
  std::string answer;
  if (PeerIsSameUser(fd) && SendAll(fd, ActivationMessage, deadline) &&
      ::shutdown(fd, SHUT_WR) == 0 &&
      ReceiveAll(fd, ActivationAnswer.size() + 1, answer, deadline) && answer == ActivationAnswer)
    result = THandOver::Answered;
  CloseFd(fd);
  return result;
}

bool TSingleInstance::StartListening(std::function<void(TAnswer)> onActivation) {
  if (lock_fd_ < 0 || listener_.joinable()) return false;
  sockaddr_un addr{};
  if (!SocketAddress(folder_, folder_fd_, addr)) return false;
  // Only the lock holder gets here, so whatever stands at the socket's path is a dead
  // instance's, or nothing of ours.
  ::unlinkat(folder_fd_, SocketName, 0);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  auto shared = std::make_shared<TShared>();
  if (shared->wake[0] < 0 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 8) != 0) {
    CloseFd(fd);
    return false;
  }
  listen_fd_ = fd;
  shared_ = std::move(shared);
  on_activation_ = std::move(onActivation);
  listener_ = std::thread([this] { Listen(); });
  return true;
}

// One thread serves every client: reads each request as it comes, hands a complete one on, and
// answers when told that it was handled. No client can hold up another.
void TSingleInstance::Listen() {
  struct TClient {
    int fd;
    std::uint64_t id;
    Clock::time_point deadline;  // for the request
    std::string request;
    bool waiting = false;  // handed on, waits for its answer
  };
  std::vector<TClient> clients;
  std::uint64_t next_id = 0;

  const auto handOn = [this](TClient& client) {
    client.waiting = true;
    TAnswer answer = [shared = shared_, id = client.id] {
      {
        std::lock_guard lock(shared->mutex);
        shared->answered.push_back(id);
      }
      shared->Wake();
    };
    try {
      if (on_activation_) on_activation_(std::move(answer));
    } catch (...) {
      CloseFd(client.fd);  // not handled: the sender gets no answer
    }
  };
  // Takes what has arrived; a request that is complete is handed on, anything else is dropped.
  const auto read = [&handOn](TClient& client) {
    char buffer[64];
    for (;;) {
      const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        client.request.append(buffer, static_cast<std::size_t>(n));
        if (client.request.size() > ActivationMessage.size()) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n == 0 && client.request == ActivationMessage) {
        handOn(client);
        return;
      }
      break;
    }
    CloseFd(client.fd);
  };

  Clock::time_point acceptPausedUntil{};
  for (;;) {
    const bool acceptPaused = Clock::now() < acceptPausedUntil;
    std::vector<pollfd> fds;
    fds.push_back({shared_->wake[0], POLLIN, 0});
    fds.push_back({clients.size() < MaxClients && !acceptPaused ? listen_fd_ : -1, POLLIN, 0});
    int timeout = acceptPaused ? RemainingMs(acceptPausedUntil) : -1;
    for (const TClient& client : clients) {
      // A client waiting for its answer is watched only for its hang-up (reported always).
      fds.push_back({client.fd, static_cast<short>(client.waiting ? 0 : POLLIN), 0});
      if (!client.waiting) {
        const int left = RemainingMs(client.deadline);
        timeout = timeout < 0 ? left : std::min(timeout, left);
      }
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      return;
    }

    if (fds[0].revents != 0) {
      char drain[64];
      while (::read(shared_->wake[0], drain, sizeof drain) > 0) {
      }
      std::vector<std::uint64_t> answered;
      {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) {
          for (TClient& client : clients) CloseFd(client.fd);
          return;
        }
        answered.swap(shared_->answered);
      }
      for (TClient& client : clients) {
        if (client.fd < 0 || !client.waiting) continue;
        if (std::find(answered.begin(), answered.end(), client.id) == answered.end()) continue;
        // A few bytes into an empty socket buffer: never blocks.
        SendAll(client.fd, ActivationAnswer, Clock::now());
        CloseFd(client.fd);
      }
    }

    for (std::size_t i = 0; i < clients.size(); ++i) {
      TClient& client = clients[i];
      const short revents = fds[i + 2].revents;
      if (client.fd < 0) continue;
      if (!client.waiting && revents != 0) read(client);
      if (client.fd < 0) continue;
      if (client.waiting ? (revents & (POLLHUP | POLLERR)) != 0 : Clock::now() >= client.deadline)
        CloseFd(client.fd);  // gave up, or took too long to say anything
    }
    clients.erase(std::remove_if(clients.begin(), clients.end(),
                                 [](const TClient& client) { return client.fd < 0; }),
                  clients.end());

    if (fds[1].revents & (POLLERR | POLLNVAL)) return;
    if (!(fds[1].revents & POLLIN)) continue;
    while (clients.size() < MaxClients) {
      const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) acceptPausedUntil = Clock::now() + AcceptPause;
        break;
      }
      if (!PeerIsSameUser(client)) {
        ::close(client);
        continue;
      }
      clients.push_back({client, next_id++, Clock::now() + RequestLimit, {}, false});
    }
  }
}

}  // namespace pelmiro
