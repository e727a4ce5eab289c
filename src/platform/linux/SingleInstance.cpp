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
#include <thread>
#include <utility>
#include <vector>

#include "common/Errors.h"
#include "platform/linux/UniqueFd.h"
#include "platform/linux/XdgBaseFolders.h"

namespace pelmiro {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLockName = "PelmiroMutex.lock";
constexpr const char* kSocketName = "PelmiroMutex.sock";
// Clients served at once; more wait in the socket's queue.
constexpr std::size_t kMaxClients = 32;
// How often a second start tries again while the listener's queue is full.
constexpr int kConnectRetryMs = 20;
// How long the listener leaves waiting connections in the queue when it cannot take one (no
// descriptor left): the socket stays readable, and polling it at once again would spin.
constexpr auto kAcceptPause = std::chrono::milliseconds(200);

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
  std::string path = folder + "/" + kSocketName;
  if (path.size() >= sizeof addr.sun_path) {
    path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + kSocketName;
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
TUniqueFd OpenOwnLockFile(int folderFd, const char* name) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    TUniqueFd fd(
        ::openat(folderFd, name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (fd) {
      struct stat st {};
      if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        return fd;
      }
    } else if (errno != ELOOP && errno != EACCES && errno != EPERM) {
      return {};
    }
    if (::unlinkat(folderFd, name, 0) != 0 && errno != ENOENT) return {};
  }
  return {};
}

// ---- The second start's side: reach the listener, deliver the message, wait for the answer.

// A connection to the listener's socket before the deadline; a full queue of the listener
// (EAGAIN) is tried again until then. Nothing, with `failure` saying why, when there is none.
TUniqueFd ConnectToListener(const sockaddr_un& addr, Clock::time_point deadline,
                            TSingleInstance::THandOver& failure) {
  TUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  failure = TSingleInstance::THandOver::Failed;
  if (!fd) return {};
  for (;;) {
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN && RemainingMs(deadline) > 0) {
      ::poll(nullptr, 0, std::min(kConnectRetryMs, RemainingMs(deadline)));
      continue;
    }
    if (error == EINPROGRESS && WaitFor(fd.Get(), POLLOUT, deadline)) {
      int pending = 0;
      socklen_t len = sizeof pending;
      if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &pending, &len) == 0 && pending == 0) {
        return fd;
      }
    }
    if (error == ENOENT || error == ECONNREFUSED) failure = TSingleInstance::THandOver::NoListener;
    return {};
  }
}

// Over a connection to a listener of this user: the message, the end of our side, and the
// answer, all before the deadline. True when the running instance answered that it handled it.
bool DeliverActivation(int fd, Clock::time_point deadline) {
  std::string answer;
  return PeerIsSameUser(fd) && SendAll(fd, kActivationMessage, deadline) &&
         ::shutdown(fd, SHUT_WR) == 0 &&
         ReceiveAll(fd, kActivationAnswer.size() + 1, answer, deadline) &&
         answer == kActivationAnswer;
}

}  // namespace

// ---- The running instance's side.

namespace {

// What the listener's thread shares with the answers, which may come from any thread and after
// the listener has gone: the ids of the clients whose activation was handled, and a pipe that
// wakes the listener to answer them (or to stop).
struct TAnswers {
  TAnswers() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    WakeRead.Reset(ends[0]);
    WakeWrite.Reset(ends[1]);
  }
  void Wake() const {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(WakeWrite.Get(), &byte, 1);
  }
  void Drain() const {
    char drain[64];
    while (::read(WakeRead.Get(), drain, sizeof drain) > 0) {
    }
  }

  std::mutex Mutex;
  std::vector<std::uint64_t> Answered;
  bool Stopping = false;
  TUniqueFd WakeRead;
  TUniqueFd WakeWrite;
};

// One thread serves every client: reads each request as it comes, hands a complete one on, and
// answers when told that it was handled. No client can hold up another.
class TListener {
 public:
  TListener(TUniqueFd socket, std::shared_ptr<TAnswers> answers,
            std::function<void(TSingleInstance::TAnswer)> onActivation)
      : socket_(std::move(socket)),
        answers_(std::move(answers)),
        on_activation_(std::move(onActivation)) {}

  // Until told to stop, or the socket fails.
  void Run() {
    for (;;) {
      std::vector<pollfd> watched;
      const int timeout = WatchList(watched);
      if (::poll(watched.data(), watched.size(), timeout) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (watched[0].revents != 0 && !SendAnswers()) return;
      ServeClients(watched);
      if (watched[1].revents & (POLLERR | POLLNVAL)) return;
      if (watched[1].revents & POLLIN) AcceptClients();
    }
  }

 private:
  struct TClient {
    TUniqueFd Fd;  // empty once it is done with
    std::uint64_t Id;
    Clock::time_point Deadline;  // for the request
    std::string Request;
    bool Waiting = false;  // handed on, waits for its answer
  };

  // What the next wait watches, in this order: the wake pipe, the socket (while more clients can
  // be taken), every client. Returns how long to wait at most: until the earliest deadline of a
  // request or the end of a pause of the socket; -1 for as long as it takes.
  int WatchList(std::vector<pollfd>& watched) const {
    const bool acceptPaused = Clock::now() < accept_paused_until_;
    watched.push_back({answers_->WakeRead.Get(), POLLIN, 0});
    watched.push_back(
        {clients_.size() < kMaxClients && !acceptPaused ? socket_.Get() : -1, POLLIN, 0});
    int timeout = acceptPaused ? RemainingMs(accept_paused_until_) : -1;
    for (const TClient& client : clients_) {
      // A client waiting for its answer is watched only for its hang-up (reported always).
      watched.push_back({client.Fd.Get(), static_cast<short>(client.Waiting ? 0 : POLLIN), 0});
      if (!client.Waiting) {
        const int left = RemainingMs(client.Deadline);
        timeout = timeout < 0 ? left : std::min(timeout, left);
      }
    }
    return timeout;
  }

  // Answers every client whose activation was handled. False when the listener is to stop.
  bool SendAnswers() {
    answers_->Drain();
    std::vector<std::uint64_t> answered;
    {
      std::lock_guard lock(answers_->Mutex);
      if (answers_->Stopping) {
        clients_.clear();
        return false;
      }
      answered.swap(answers_->Answered);
    }
    for (TClient& client : clients_) {
      if (!client.Fd || !client.Waiting) continue;
      if (std::find(answered.begin(), answered.end(), client.Id) == answered.end()) continue;
      // A few bytes into an empty socket buffer: never blocks.
      SendAll(client.Fd.Get(), kActivationAnswer, Clock::now());
      client.Fd.Reset();
    }
    return true;
  }

  // Reads what the clients sent and lets go of those that gave up or took too long to say
  // anything. `watched` is the list of the wait that just ended.
  void ServeClients(const std::vector<pollfd>& watched) {
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      TClient& client = clients_[i];
      const short revents = watched[i + 2].revents;
      if (!client.Fd) continue;
      if (!client.Waiting && revents != 0) ReadRequest(client);
      if (!client.Fd) continue;
      if (client.Waiting ? (revents & (POLLHUP | POLLERR)) != 0 : Clock::now() >= client.Deadline)
        client.Fd.Reset();
    }
    std::erase_if(clients_, [](const TClient& client) { return !client.Fd; });
  }

  // Takes what has arrived; a request that is complete is handed on, anything else is dropped.
  void ReadRequest(TClient& client) {
    char buffer[64];
    for (;;) {
      const ssize_t n = ::recv(client.Fd.Get(), buffer, sizeof buffer, 0);
      if (n > 0) {
        client.Request.append(buffer, static_cast<std::size_t>(n));
        if (client.Request.size() > kActivationMessage.size()) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n == 0 && client.Request == kActivationMessage) {
        HandOn(client);
        return;
      }
      break;
    }
    client.Fd.Reset();
  }

  void HandOn(TClient& client) {
    client.Waiting = true;
    TSingleInstance::TAnswer answer = [answers = answers_, id = client.Id] {
      {
        std::lock_guard lock(answers->Mutex);
        answers->Answered.push_back(id);
      }
      answers->Wake();
    };
    try {
      if (on_activation_) on_activation_(std::move(answer));
    } catch (...) {
      client.Fd.Reset();  // not handled: the sender gets no answer
    }
  }

  // Takes the connections waiting in the socket's queue, as many as may be served at once.
  void AcceptClients() {
    while (clients_.size() < kMaxClients) {
      TUniqueFd client(::accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!client) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          accept_paused_until_ = Clock::now() + kAcceptPause;
        }
        return;
      }
      if (!PeerIsSameUser(client.Get())) continue;
      clients_.push_back({std::move(client),
                          next_id_++,
                          Clock::now() + TSingleInstance::kRequestLimit,
                          {},
                          false});
    }
  }

  const TUniqueFd socket_;
  const std::shared_ptr<TAnswers> answers_;
  const std::function<void(TSingleInstance::TAnswer)> on_activation_;
  std::vector<TClient> clients_;
  std::uint64_t next_id_ = 0;
  Clock::time_point accept_paused_until_{};
};

}  // namespace

// What this start holds open: the folder, the lock, and the listener with its thread.
struct TSingleInstance::THeld {
  TUniqueFd Folder;
  TUniqueFd Lock;
  std::shared_ptr<TAnswers> Answers;
  std::unique_ptr<TListener> Listener;
  std::thread Thread;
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

TSingleInstance::TSingleInstance(std::string folder)
    : folder_(std::move(folder)), held_(std::make_unique<THeld>()) {}

TSingleInstance::~TSingleInstance() {
  if (held_->Thread.joinable()) {
    {
      std::lock_guard lock(held_->Answers->Mutex);
      held_->Answers->Stopping = true;
    }
    held_->Answers->Wake();
    held_->Thread.join();
  }
  // The socket, the lock and the folder close as `held_` goes, in that order.
}

bool TSingleInstance::HoldsLock() const { return static_cast<bool>(held_->Lock); }

bool TSingleInstance::OpenFolder() {
  if (held_->Folder) return true;
  try {
    if (folder_.empty()) folder_ = InstanceFolder();
  } catch (const TPelmiroError& e) {
    problem_ = e.what();
    return false;
  }
  held_->Folder.Reset(::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!held_->Folder) {
    problem_ = "Cannot use the folder " + folder_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

TSingleInstance::TStart TSingleInstance::Acquire() {
  if (!OpenFolder()) return TStart::Unguarded;
  TUniqueFd fd = OpenOwnLockFile(held_->Folder.Get(), kLockName);
  if (!fd) {
    problem_ =
        "Cannot open the lock file " + folder_ + "/" + kLockName + ": " + std::strerror(errno);
    return TStart::Unguarded;
  }
  int rc;
  do {
    rc = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    held_->Lock = std::move(fd);
    return TStart::First;
  }
  const int error = errno;
  if (error == EWOULDBLOCK) return TStart::AlreadyRunning;
  problem_ = "Cannot lock the file " + folder_ + "/" + kLockName + ": " + std::strerror(error);
  return TStart::Unguarded;
}

TSingleInstance::THandOver TSingleInstance::SendActivation(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  sockaddr_un addr{};
  if (!OpenFolder() || !SocketAddress(folder_, held_->Folder.Get(), addr)) {
    return THandOver::Failed;
  }
  THandOver failure = THandOver::Failed;
  const TUniqueFd fd = ConnectToListener(addr, deadline, failure);
  if (!fd) return failure;
  return DeliverActivation(fd.Get(), deadline) ? THandOver::Answered : THandOver::Failed;
}

bool TSingleInstance::StartListening(std::function<void(TAnswer)> onActivation) {
  if (!held_->Lock || held_->Thread.joinable()) return false;
  sockaddr_un addr{};
  if (!SocketAddress(folder_, held_->Folder.Get(), addr)) return false;
  // Only the lock holder gets here, so whatever stands at the socket's path is a dead
  // instance's, or nothing of ours.
  ::unlinkat(held_->Folder.Get(), kSocketName, 0);
  TUniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) return false;
  auto answers = std::make_shared<TAnswers>();
  if (!answers->WakeRead ||
      ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(socket.Get(), 8) != 0) {
    return false;
  }
  held_->Answers = answers;
  held_->Listener =
      std::make_unique<TListener>(std::move(socket), std::move(answers), std::move(onActivation));
  held_->Thread = std::thread([listener = held_->Listener.get()] { listener->Run(); });
  return true;
}

}  // namespace pelmiro
