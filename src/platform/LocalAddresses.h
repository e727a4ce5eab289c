#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/ChangeSignal.h"

namespace pelmiro {

// The machine's own IPv4 addresses as dotted quads, in interface order.
class TLocalAddresses {
 public:
  virtual ~TLocalAddresses() = default;
  // Throws TPelmiroError when the platform cannot list them.
  virtual std::vector<std::string> List() = 0;

  // From now on raises `changes` whenever the list may have changed, where the platform can
  // tell; `changes` must outlive this list. Watched() says whether it can: false where changes
  // cannot be told, and from the moment a watch fails (which raises `changes` once more, so that
  // a reader waiting for it learns that it must look by itself again).
  virtual void Watch(TChangeSignal& changes) { static_cast<void>(changes); }
  virtual bool Watched() const { return false; }
};

// Tells whether the local addresses may have changed since it was last asked.
class TAddressChanges {
 public:
  virtual ~TAddressChanges() = default;
  // True when something changed, or may have (a notice was lost, or changes cannot be watched
  // at all). Never waits.
  virtual bool Changed() = 0;
  // Whether Wait() can tell of changes (from now on): false where none are watched, or once
  // watching has failed.
  virtual bool Watchable() const { return false; }
  // Blocks until Changed() may have something to tell; false at once, or as soon as it fails,
  // when it cannot tell. Called by one thread at a time, which may block in it while another
  // thread calls Changed().
  virtual bool Wait() { return false; }
};

// A list that is read again only when `changes` says the addresses may have changed, so that
// asking costs next to nothing while nothing happens. `changes` must start watching before the
// first List(), so that no change between the two goes unseen. Safe to call from any thread.
class TCachedLocalAddresses : public TLocalAddresses {
 public:
  TCachedLocalAddresses(TLocalAddresses& source, std::unique_ptr<TAddressChanges> changes);
  std::vector<std::string> List() override;
  // Where `changes` can wait, a thread of its own waits for them from now on and raises
  // `signal` for each that can alter the list. The cache must then live until the process ends
  // (the thread is never joined). A second call changes nothing.
  void Watch(TChangeSignal& signal) override;
  bool Watched() const override;
  // How many times the source has been listed.
  int Listings() const;

 private:
  TLocalAddresses& source_;
  const std::unique_ptr<TAddressChanges> changes_;
  mutable std::mutex mutex_;
  std::vector<std::string> addresses_;
  bool stale_ = true;  // nothing listed yet, the last listing failed, or a change came since
  int listings_ = 0;
  std::atomic<bool> watching_{false};
  std::atomic<TChangeSignal*> signal_{nullptr};  // what Watch raises
};

// The platform's list, read afresh at every call (getifaddrs on Linux).
TLocalAddresses& InterfaceAddresses();

// The platform's list as the program uses it: InterfaceAddresses(), read again only when the
// platform reports a change of an address or an interface (every call where it cannot). It can
// be watched (Linux: on the routing socket). Never destroyed, so that a watch may outlive main.
TLocalAddresses& SystemLocalAddresses();

}  // namespace pelmiro
