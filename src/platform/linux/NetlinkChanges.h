#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/LocalAddresses.h"

namespace pelmiro {

// Whether one netlink datagram (one or more routing messages) tells of a change that can alter
// the list of local addresses: an IPv4 address added or removed, or a link added, removed or
// changed. Messages of other kinds are ignored. A datagram that is empty, cut short or otherwise
// damaged counts as a change: reading the list once too often costs little, missing a change
// would leave the monitor blind. Pure: looks at the bytes only.
bool NetlinkSignalsAddressChange(std::span<const std::uint8_t> datagram);

// One read of a netlink socket that does not wait.
struct TNetlinkRead {
  enum class TKind {
    Datagram,  // one datagram; Length is its full length, more than the buffer when it was cut
    Empty,     // nothing waiting
    Overflow,  // the kernel dropped notices because the socket's queue was full
    Failed,    // the socket is unusable
  };
  TKind Kind = TKind::Empty;
  std::size_t Length = 0;
};

// A routing socket subscribed to address and link notices (tests put a fake in its place).
class TNetlinkSocket {
 public:
  virtual ~TNetlinkSocket() = default;
  virtual TNetlinkRead Read(std::span<std::uint8_t> buffer) = 0;
  // Blocks, with no time-out, until a read would not find the socket empty; false when the
  // socket cannot be waited on. Safe while another thread reads.
  virtual bool WaitReadable() = 0;
};

// The kernel's NETLINK_ROUTE socket, subscribed to IPv4 address and link notices; null when it
// cannot be opened (no netlink here, or no descriptors left). Datagrams that come from anyone
// but the kernel are dropped unread. `portId` 0 lets the kernel choose the socket's port.
std::unique_ptr<TNetlinkSocket> OpenRouteSocket(std::uint32_t portId = 0);

// Changes as the notices of a routing socket tell them. Without a socket (or once it has failed)
// every question is answered "changed", so the list is read every time, and nothing can be
// waited for.
class TNetlinkChanges : public TAddressChanges {
 public:
  // At most this many datagrams are read per question; more than that counts as a change, and
  // the rest waits for the next question.
  static constexpr int kMaxReads = 64;

  explicit TNetlinkChanges(std::unique_ptr<TNetlinkSocket> socket);
  bool Changed() override;
  bool Watchable() const override;
  // Until a notice (or an error) waits on the socket.
  bool Wait() override;

 private:
  // Kept until the end even when it has failed: a thread may still be waiting on it.
  const std::unique_ptr<TNetlinkSocket> socket_;
  std::atomic<bool> failed_{false};
  std::vector<std::uint8_t> buffer_;
};

}  // namespace pelmiro
