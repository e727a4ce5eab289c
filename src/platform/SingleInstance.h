#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pelmiro {

// One running instance per user session.
//
// The first start holds an exclusive lock on <folder>/PelmiroMutex.lock for the life of the
// process (the kernel drops it when the process ends, however it ends) and listens on the
// Unix socket <folder>/PelmiroMutex.sock. A second start finds the lock taken, sends the
// activation message to that socket, waits until the running instance has handled it, and ends.
// The folder is held open from the first use on; a socket path too long for a socket address
// is reached through that open folder.
class TSingleInstance {
 public:
  enum class TStart {
    First,
    AlreadyRunning,
    // No lock could be had (Problem() says why): this start cannot tell whether another runs,
    // and no later start will find it.
    Unguarded,
  };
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
  static constexpr std::chrono::milliseconds kHandOverLimit{3000};
  // A client of the listener has this long to deliver its request.
  static constexpr std::chrono::milliseconds kRequestLimit{2000};

  // `folder` empty: InstanceFolder().
  explicit TSingleInstance(std::string folder = {});
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // Takes the lock. AlreadyRunning when another process holds it; Unguarded when there is no
  // safe folder or the lock cannot be taken for another reason. A lock file that this user
  // does not own is not ours to honour: it is replaced.
  TStart Acquire();
  bool HoldsLock() const;
  // Why Acquire found the start Unguarded; empty otherwise.
  const std::string& Problem() const { return problem_; }

  // Second start: delivers the activation message and waits for the running instance's answer,
  // all within `limit`.
  THandOver SendActivation(std::chrono::milliseconds limit = kHandOverLimit);

  // First start, with the lock held: listens on a thread of its own, serving any number of
  // clients at once. `onActivation` runs on that thread once per activation message and must
  // return at once; the sender is answered when its TAnswer is called.
  // Returns false when there is no lock or the socket cannot be set up.
  bool StartListening(std::function<void(TAnswer)> onActivation);

  // The folder in use; empty when none could be had.
  const std::string& Folder() const { return folder_; }

 private:
  // What the platform holds open for this start: the folder, the lock, the listener.
  struct THeld;
  // Finds the folder when none was given and opens it; false (with problem_) when it cannot.
  bool OpenFolder();

  std::string folder_;
  std::string problem_;
  std::unique_ptr<THeld> held_;
};

// The folder of the lock and the socket: $XDG_RUNTIME_DIR when it names a folder that belongs to
// this user alone (mode 0700), otherwise <state home>/pelmiro/instance-<host name> (the state
// home is $XDG_STATE_HOME, by default ~/.local/state): a place in the user's own home, which no
// other user can take first, and one for each machine, should several share the home. Both
// folders are made with mode 0700 when missing, and given it when they are ours. Throws
// TPelmiroError when there is no home, or when either is not a plain folder of this user.
std::string InstanceFolder();

// The whole content of an activation request, and of the running instance's answer.
inline constexpr std::string_view kActivationMessage = "PelmiroMutex activate 0x0BC8\n";
inline constexpr std::string_view kActivationAnswer = "done\n";

}  // namespace pelmiro
