#include "platform/LocalAddresses.h"

namespace pelmiro {

TCachedLocalAddresses::TCachedLocalAddresses(TLocalAddresses& source,
                                             std::unique_ptr<TAddressChanges> changes)
    : source_(source), changes_(std::move(changes)) {}

std::vector<std::string> TCachedLocalAddresses::List() {
  std::lock_guard lock(mutex_);
  // Asked before listing: a change that comes while the list is read waits for the next call.
  if (changes_->Changed()) stale_ = true;
  if (stale_) {
    ++listings_;
    addresses_ = source_.List();  // a failure leaves the list stale, to be read next time
    stale_ = false;
  }
  return addresses_;
}

int TCachedLocalAddresses::Listings() const {
  std::lock_guard lock(mutex_);
  return listings_;
}

}  // namespace pelmiro
