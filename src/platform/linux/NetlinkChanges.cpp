#include "platform/linux/NetlinkChanges.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/linux/UniqueFd.h"

namespace pelmiro {
namespace {

// Large enough for any single notice the kernel sends about an address or a link.
constexpr std::size_t kBufferSize = 8192;

// The family of an address message; its payload is known to hold an ifaddrmsg.
std::uint8_t AddressFamily(const std::uint8_t* payload) {
  ifaddrmsg message;
  std::memcpy(&message, payload, sizeof message);
  return message.ifa_family;
}

class TRouteSocket : public TNetlinkSocket {
 public:
  explicit TRouteSocket(TUniqueFd fd) : fd_(std::move(fd)) {}

  TNetlinkRead Read(std::span<std::uint8_t> buffer) override {
    for (;;) {
      // MSG_TRUNC: the result is the datagram's full length, so a cut one is recognised.
      sockaddr_nl sender{};
      socklen_t senderSize = sizeof sender;
      const ssize_t n = recvfrom(fd_.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&sender), &senderSize);
      // Only the kernel tells of addresses; any process can send to this socket's port.
      if (n >= 0 && sender.nl_pid != 0) continue;
      if (n >= 0) return {TNetlinkRead::TKind::Datagram, static_cast<std::size_t>(n)};
      switch (errno) {
        case EINTR:
          continue;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
          return {TNetlinkRead::TKind::Empty, 0};
        case ENOBUFS:
          return {TNetlinkRead::TKind::Overflow, 0};
        default:
          return {TNetlinkRead::TKind::Failed, 0};
      }
    }
  }

  bool WaitReadable() override {
    for (;;) {
      pollfd watched{fd_.Get(), POLLIN, 0};
      const int n = poll(&watched, 1, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      // POLLERR is a lost notice (ENOBUFS), which the next read reports and clears; a socket that
      // hung up or is no socket would wake every wait at once.
      return (watched.revents & (POLLHUP | POLLNVAL)) == 0;
    }
  }

 private:
  const TUniqueFd fd_;
};

}  // namespace

bool NetlinkSignalsAddressChange(std::span<const std::uint8_t> datagram) {
  if (datagram.empty()) return true;
  std::size_t offset = 0;
  while (offset < datagram.size()) {
    const std::size_t left = datagram.size() - offset;
    nlmsghdr header;
    if (left < sizeof header) return true;
    std::memcpy(&header, datagram.data() + offset, sizeof header);
    if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > left) return true;
    const std::size_t payload = header.nlmsg_len - NLMSG_HDRLEN;
    switch (header.nlmsg_type) {
      case RTM_NEWADDR:
      case RTM_DELADDR:
        if (payload < sizeof(ifaddrmsg)) return true;
        if (AddressFamily(datagram.data() + offset + NLMSG_HDRLEN) == AF_INET) return true;
        break;
      case RTM_NEWLINK:
      case RTM_DELLINK:
        // An interface came, went, or went up or down: its addresses may count or not.
      case NLMSG_ERROR:
      case NLMSG_OVERRUN:
        // Notices were lost or refused: what changed is unknown.
        return true;
      default:
        break;  // NLMSG_NOOP, NLMSG_DONE, other kinds of routing messages
    }
    offset += NLMSG_ALIGN(header.nlmsg_len);
  }
  return false;
}

std::unique_ptr<TNetlinkSocket> OpenRouteSocket(std::uint32_t portId) {
  TUniqueFd fd(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
  if (!fd) return nullptr;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_pid = portId;
  address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
  if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return nullptr;
  }
  return std::make_unique<TRouteSocket>(std::move(fd));
}

TNetlinkChanges::TNetlinkChanges(std::unique_ptr<TNetlinkSocket> socket)
    : socket_(std::move(socket)), buffer_(kBufferSize) {}

bool TNetlinkChanges::Changed() {
  if (!Watchable()) return true;
  bool changed = false;
  for (int reads = 0; reads < kMaxReads; ++reads) {
    const TNetlinkRead read = socket_->Read(buffer_);
    switch (read.Kind) {
      case TNetlinkRead::TKind::Empty:
        return changed;
      case TNetlinkRead::TKind::Overflow:
        changed = true;
        break;
      case TNetlinkRead::TKind::Failed:
        // No more notices will come: from now on every question is answered "changed".
        failed_ = true;
        return true;
      case TNetlinkRead::TKind::Datagram:
        // Once a change is known the rest is only drained.
        if (!changed) {
          changed = read.Length > buffer_.size() ||
                    NetlinkSignalsAddressChange(std::span(buffer_.data(), read.Length));
        }
        break;
    }
  }
  return true;  // still more waiting: read on next time
}

bool TNetlinkChanges::Watchable() const { return socket_ && !failed_; }

bool TNetlinkChanges::Wait() {
  if (!Watchable()) return false;
  if (!socket_->WaitReadable()) failed_ = true;
  return Watchable();
}

}  // namespace pelmiro
