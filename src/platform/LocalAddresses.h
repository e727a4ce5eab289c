#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelmiro {

// The machine's own IPv4 addresses as dotted quads, in interface order.
class TLocalAddresses {
 public:
  virtual ~TLocalAddresses() = default;
  // Throws TPelmiroError when the platform cannot list them.
  virtual std::vector<std::string> List() = 0;
};

// Tells whether the local addresses may have changed since it was last asked.
class TAddressChanges {
 public:
  virtual ~TAddressChanges() = default;
  // True when something changed, or may have (a notice was lost, or changes cannot be watched
  // at all). Never waits.
  virtual bool Changed() = 0;
};

// A list that is read again only when `changes` says the addresses may have changed, so that
// asking once a second costs next to nothing while nothing happens. `changes` must start
// watching before the first List(), so that no change between the two goes unseen. Safe to call
// from any thread.
class TCachedLocalAddresses : public TLocalAddresses {
 public:
  TCachedLocalAddresses(TLocalAddresses& source, std::unique_ptr<TAddressChanges> changes);
  std::vector<std::string> List() override;
  // How many times the source has been listed.
  int Listings() const;

 private:
  TLocalAddresses& source_;
  const std::unique_ptr<TAddressChanges> changes_;
  mutable std::mutex mutex_;
  std::vector<std::string> addresses_;
  bool stale_ = true;  // nothing listed yet, or the last listing failed
  int listings_ = 0;
};

// The platform's list, read afresh at every call (getifaddrs on Linux).
TLocalAddresses& InterfaceAddresses();

// The platform's list as the program uses it: InterfaceAddresses(), read again only when the
// platform reports a change of an address or an interface (every call where it cannot).
TLocalAddresses& SystemLocalAddresses();

}  // namespace pelmiro
