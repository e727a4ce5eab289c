#pragma once

#include <chrono>
#include <functional>
#include <memory>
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
    Failed,      // a peer of another user, no answer in time, or a socket error
  };
  // Called once the running instance has handled an activation message: answers its sender.
  // Any thread may call it, at most once, also after the listener has gone.
  using TAnswer = std::function<void()>;

  // The whole of a second start's hand-over (connecting, sending, waiting for the answer) ends
  // within this time, whatever the running instance does.
  static constexpr std::chrono::milliseconds HandOverLimit{3000};
  // A client of the listener has this long to deliver its request.
  static constexpr std::chrono::milliseconds RequestLimit{2000};

  // `folder` empty: InstanceFolder().
  explicit TSingleInstance(std::string folder = {});
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // Takes the lock. AlreadyRunning only when another process holds it; any other failure (no
  // safe folder, a lock file that cannot be opened) lets the start go on as the first instance.
  // A lock file that this user does not own is not ours to honour: it is replaced.
  TStart Acquire();
  bool HoldsLock() const { return lock_fd_ >= 0; }

  // Second start: delivers the activation message and waits for the running instance's answer,
  // all within `limit`.
  THandOver SendActivation(std::chrono::milliseconds limit = HandOverLimit);

  // First start, with the lock held: listens on a thread of its own, serving any number of
  // clients at once. `onActivation` runs on that thread once per activation message and must
  // return at once; the sender is answered when its TAnswer is called.
  // Returns false when there is no lock or the socket cannot be set up.
  bool StartListening(std::function<void(TAnswer)> onActivation);

  // The folder in use; empty when none could be had.
  const std::string& Folder() const { return folder_; }

 private:
  struct TShared;
  void Listen();

  std::string folder_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::shared_ptr<TShared> shared_;
  std::function<void(TAnswer)> on_activation_;
  std::thread listener_;
};

// The folder of the lock and the socket: $XDG_RUNTIME_DIR when it names a folder that belongs to
// this user alone (mode 0700), otherwise a folder of this user's own (mode 0700) in the system's
// temporary directory. Throws TPelmiroError when that folder is not safe to use (owned by
// another user, open to others, not a plain folder).
std::string InstanceFolder();

// The whole content of an activation request, and of the running instance's answer.
inline constexpr std::string_view ActivationMessage = "PelmiroMutex activate 0x0BC8\n";
inline constexpr std::string_view ActivationAnswer = "done\n";

}  // namespace pelmiro
