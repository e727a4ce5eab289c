#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace pelmiro {

// One running instance per user session.
//
// The first start holds an exclusive lock on <folder>/PelmiroMutex.lock for the life of the
// process (the kernel drops it when the process ends, however it ends) and listens on the
// Unix socket <folder>/PelmiroMutex.sock. A second start finds the lock taken, sends the
// activation message to that socket, waits until the running instance has handled it, and ends.
class TSingleInstance {
 public:
  enum class TStart { First, AlreadyRunning };
  enum class THandOver {
    Answered,    // the running instance handled the message
    NoListener,  // nobody listens yet (no socket, or the connection was refused)
    Failed,      // a peer of another user, no answer, or a socket error
  };

  // `folder` empty: InstanceFolder().
  explicit TSingleInstance(std::string folder = {});
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // Takes the lock. AlreadyRunning only when another process holds it; any other failure (no
  // safe folder, a lock file that cannot be opened) lets the start go on as the first instance.
  TStart Acquire();
  bool HoldsLock() const { return lock_fd_ >= 0; }

  // Second start: delivers the activation message and waits for the running instance's answer.
  THandOver SendActivation();

  // First start, with the lock held: listens on a thread of its own. `onActivation` runs on that
  // thread once per activation message, and the sender is answered after it has returned.
  // Returns false when there is no lock or the socket cannot be set up.
  bool StartListening(std::function<void()> onActivation);

  // The folder in use; empty when none could be had.
  const std::string& Folder() const { return folder_; }

 private:
  void Listen();
  void Serve(int client);

  std::string folder_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fd_[2] = {-1, -1};
  std::function<void()> on_activation_;
  std::thread listener_;
};

// The folder of the lock and the socket: $XDG_RUNTIME_DIR when it names a folder, otherwise a
// folder of this user's own (mode 0700) in the system's temporary directory. Throws
// TPelmiroError when that folder is not safe to use (owned by another user, open to others,
// not a plain folder).
std::string InstanceFolder();

// The whole content of an activation request, and of the running instance's answer.
inline constexpr std::string_view ActivationMessage = "PelmiroMutex activate 0x0BC8\n";
inline constexpr std::string_view ActivationAnswer = "done\n";

}  // namespace pelmiro
