#include "platform/LocalAddresses.h"

#include <thread>

namespace pelmiro {

TCachedLocalAddresses::TCachedLocalAddresses(TLocalAddresses& source,
                                             std::unique_ptr<TAddressChanges> changes)
    : source_(source), changes_(std::move(changes)) {}

std::vector<std::string> TCachedLocalAddresses::List() {
  bool taken = false;
  std::vector<std::string> addresses;
  {
    std::lock_guard lock(mutex_);
    // Asked before listing: a change that comes while the list is read waits for the next call.
    taken = changes_->Changed();
    if (taken) stale_ = true;
    if (stale_) {
      ++listings_;
      addresses_ = source_.List();  // a failure leaves the list stale, to be read next time
      stale_ = false;
    }
    addresses = addresses_;
  }
  // A change read here was not the watch's to tell: whoever watches hears of it all the same.
  if (TChangeSignal* signal = signal_.load(); taken && signal) signal->Raise();
  return addresses;
}

void TCachedLocalAddresses::Watch(TChangeSignal& signal) {
  if (!changes_->Watchable() || watching_.exchange(true)) return;
  signal_ = &signal;
  std::thread([this, &signal] {
    while (changes_->Wait()) {
      bool changed = false;
      {
        // Read here, so that the next wait blocks again.
        std::lock_guard lock(mutex_);
        changed = changes_->Changed();
        if (changed) stale_ = true;
      }
      if (changed) signal.Raise();
    }
    watching_ = false;
    signal.Raise();
  }).detach();
}

bool TCachedLocalAddresses::Watched() const { return watching_ && changes_->Watchable(); }

int TCachedLocalAddresses::Listings() const {
  std::lock_guard lock(mutex_);
  return listings_;
}

}  // namespace pelmiro
