#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/Errors.h"

namespace pelmiro {
namespace {

constexpr const char* LockName = "PelmiroMutex.lock";
constexpr const char* SocketName = "PelmiroMutex.sock";

// A client that connects and then says nothing must not hold up later activations.
constexpr int RequestTimeoutSeconds = 2;
// The running instance answers once its window has handled the message; a hung instance must
// not keep a second start waiting for ever.
constexpr int AnswerTimeoutSeconds = 30;

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool SocketAddress(const std::string& folder, sockaddr_un& addr) {
  const std::string path = folder + "/" + SocketName;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

void SetTimeout(int fd, int option, int seconds) {
  timeval tv{};
  tv.tv_sec = seconds;
  ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// The peer of a connected Unix socket runs as this process's user.
bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer closes its side, at most `limit` bytes (one more than is ever expected,
// so that an over-long request shows). False on a time-out or an error.
bool ReceiveAll(int fd, std::size_t limit, std::string& out) {
  out.clear();
  char buffer[64];
  while (out.size() < limit) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// The fallback folder: ours alone, or not at all.
void CheckPrivateFolder(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    throw TPelmiroError("Cannot use the folder " + path + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) throw TPelmiroError("Not a folder: " + path);
  if (st.st_uid != ::geteuid()) throw TPelmiroError("The folder belongs to another user: " + path);
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    throw TPelmiroError("The folder is open to other users: " + path);
}

}  // namespace

std::string InstanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
  }
  std::error_code ec;
  std::string temp = std::filesystem::temp_directory_path(ec).string();
  if (ec || temp.empty()) temp = "/tmp";
  while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
  const std::string folder = temp + "/pelmiro-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw TPelmiroError("Cannot create the folder " + folder + ": " + std::strerror(errno));
  CheckPrivateFolder(folder);
  return folder;
}

TSingleInstance::TSingleInstance(std::string folder) : folder_(std::move(folder)) {}

TSingleInstance::~TSingleInstance() {
  if (listener_.joinable()) {
    const char wake = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_fd_[1], &wake, 1);
    listener_.join();
  }
  CloseFd(wake_fd_[0]);
  CloseFd(wake_fd_[1]);
  CloseFd(listen_fd_);
  CloseFd(lock_fd_);
}

TSingleInstance::TStart TSingleInstance::Acquire() {
  if (folder_.empty()) {
    try {
      folder_ = InstanceFolder();
    } catch (const TPelmiroError&) {
      return TStart::First;
    }
  }
  const std::string path = folder_ + "/" + LockName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return TStart::First;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    lock_fd_ = fd;
    return TStart::First;
  }
  const bool held = errno == EWOULDBLOCK;
  ::close(fd);
  return held ? TStart::AlreadyRunning : TStart::First;
}

TSingleInstance::THandOver TSingleInstance::SendActivation() {
  sockaddr_un addr{};
  if (folder_.empty() || !SocketAddress(folder_, addr)) return THandOver::Failed;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return THandOver::Failed;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int error = errno;
    CloseFd(fd);
    return (error == ENOENT || error == ECONNREFUSED) ? THandOver::NoListener : THandOver::Failed;
  }
  THandOver result = THandOver::Failed;
  std::string answer;
  SetTimeout(fd, SO_RCVTIMEO, AnswerTimeoutSeconds);
  if (PeerIsSameUser(fd) && SendAll(fd, ActivationMessage) && ::shutdown(fd, SHUT_WR) == 0 &&
      ReceiveAll(fd, ActivationAnswer.size() + 1, answer) && answer == ActivationAnswer)
    result = THandOver::Answered;
  CloseFd(fd);
  return result;
}

bool TSingleInstance::StartListening(std::function<void()> onActivation) {
  if (lock_fd_ < 0 || listener_.joinable()) return false;
  sockaddr_un addr{};
  if (!SocketAddress(folder_, addr)) return false;
  // Only the lock holder gets here, so a socket file left behind is a dead instance's.
  ::unlink(addr.sun_path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 8) != 0 || ::pipe2(wake_fd_, O_CLOEXEC) != 0) {
    CloseFd(fd);
    return false;
  }
  listen_fd_ = fd;
  on_activation_ = std::move(onActivation);
  listener_ = std::thread([this] { Listen(); });
  return true;
}

void TSingleInstance::Listen() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents & (POLLERR | POLLNVAL)) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Serve(client);
    ::close(client);
  }
}

void TSingleInstance::Serve(int client) {
  if (!PeerIsSameUser(client)) return;
  SetTimeout(client, SO_RCVTIMEO, RequestTimeoutSeconds);
  SetTimeout(client, SO_SNDTIMEO, RequestTimeoutSeconds);
  std::string request;
  if (!ReceiveAll(client, ActivationMessage.size() + 1, request)) return;
  if (request != ActivationMessage) return;
  try {
    if (on_activation_) on_activation_();
  } catch (...) {
    return;  // not handled: the sender gets no answer
  }
  SendAll(client, ActivationAnswer);
}

}  // namespace pelmiro
