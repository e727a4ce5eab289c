/*
 * Creates a network interface and changes its IPv4 addresses by speaking rtnetlink directly.
 * TRequest builds one request message byte by byte: a header, a fixed body, then attributes, with
 * nested attributes opened by Begin and closed by End. It then sends the message on a fresh
 * routing socket and reads back the kernel's acknowledgement. MakeLink and ChangeAddress fill a
 * TRequest for RTM_NEWLINK and for RTM_NEWADDR or RTM_DELADDR. Up instead sets the interface flag
 * through ioctl. TTestInterface tries the link kinds in turn, brings the first one made up, and
 * keeps its index for the later address requests.
 */
#include "TestInterface.h"

#include <arpa/inet.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace pelmiro::test {
namespace {

// A routing request being built: a header, a fixed body, then attributes (nested ones too).
class TRequest {
 public:
  TRequest(std::uint16_t type, std::uint16_t flags) {
    nlmsghdr header{};
    header.nlmsg_type = type;
    // NLM_F_ACK makes the kernel answer even on success, with an NLMSG_ERROR whose error is 0.
    // Send relies on that reply.
    header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | NLM_F_ACK | flags);
    // Send opens a new socket for each request and never compares sequence numbers, so this fixed
    // one is enough.
    header.nlmsg_seq = 1;
    Append(&header, sizeof header);
  }

  void Append(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), bytes, bytes + size);
    // Padding to NLMSG_ALIGN (4 bytes) keeps the next part aligned. For example, a 16-byte
    // ifinfomsg gains nothing, while 6 bytes grow to 8.
    bytes_.resize(NLMSG_ALIGN(bytes_.size()), 0);
  }
  // Begins an attribute; returns where it starts, for End().
  std::size_t Begin(std::uint16_t type) {
    // An offset rather than a pointer, because later appends may reallocate the vector.
    const std::size_t at = bytes_.size();
    rtattr attribute{};
    attribute.rta_type = type;
    Append(&attribute, sizeof attribute);
    return at;
  }
  void End(std::size_t at) {
    // The length covers the attribute header and everything appended since, including nested
    // attributes and their padding.
    const auto length = static_cast<unsigned short>(bytes_.size() - at);
    std::memcpy(bytes_.data() + at + offsetof(rtattr, rta_len), &length, sizeof length);
  }
  void Attribute(std::uint16_t type, const void* data, std::size_t size) {
    const std::size_t at = Begin(type);
    bytes_.insert(bytes_.end(), static_cast<const std::uint8_t*>(data),
                  static_cast<const std::uint8_t*>(data) + size);
    // rta_len counts the header and the unpadded data. For example, a name "t0" with its
    // terminating zero gives 4 + 3 = 7, which is then padded to 8 on the next line.
    const auto length = static_cast<unsigned short>(bytes_.size() - at);
    std::memcpy(bytes_.data() + at + offsetof(rtattr, rta_len), &length, sizeof length);
    bytes_.resize(RTA_ALIGN(bytes_.size()), 0);
  }

  // Sends it and returns the kernel's answer: 0, or the error number.
  int Send() {
    // The total length is known only now, so it is written into the header last.
    const auto length = static_cast<std::uint32_t>(bytes_.size());
    std::memcpy(bytes_.data() + offsetof(nlmsghdr, nlmsg_len), &length, sizeof length);
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return errno;
    // The result stays EIO when the send is short or no proper error reply comes back.
    int result = EIO;
    if (send(fd, bytes_.data(), bytes_.size(), 0) == static_cast<ssize_t>(bytes_.size())) {
      std::vector<std::uint8_t> answer(8192);
      const ssize_t n = recv(fd, answer.data(), answer.size(), 0);
      nlmsghdr header{};
      // The header is read only when the reply can hold an nlmsgerr. Otherwise its zeroed type is
      // not NLMSG_ERROR, and the result stays EIO.
      if (n >= static_cast<ssize_t>(NLMSG_HDRLEN + sizeof(nlmsgerr))) {
        std::memcpy(&header, answer.data(), sizeof header);
      }
      if (header.nlmsg_type == NLMSG_ERROR) {
        nlmsgerr error{};
        std::memcpy(&error, answer.data() + NLMSG_HDRLEN, sizeof error);
        // The kernel reports failure as a negative errno, so -EEXIST becomes EEXIST, and a plain
        // acknowledgement gives 0.
        result = -error.error;
      }
    }
    close(fd);
    return result;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

bool MakeLink(const std::string& name, const std::string& kind) {
  // CREATE with EXCL makes an existing interface of this name a failure rather than something
  // reused.
  TRequest request(RTM_NEWLINK, NLM_F_CREATE | NLM_F_EXCL);
  ifinfomsg link{};
  link.ifi_family = AF_UNSPEC;
  request.Append(&link, sizeof link);
  // The name is sent with its terminating zero.
  request.Attribute(IFLA_IFNAME, name.c_str(), name.size() + 1);
  // IFLA_LINKINFO nests IFLA_INFO_KIND inside it. End writes the outer length once the inner
  // attribute is in place.
  const std::size_t info = request.Begin(IFLA_LINKINFO);
  request.Attribute(IFLA_INFO_KIND, kind.c_str(), kind.size() + 1);
  request.End(info);
  return request.Send() == 0;
}

void Up(const std::string& name) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("no socket to set " + name + " up");
  ifreq request{};
  // At most IFNAMSIZ - 1 bytes are copied, so the zeroed last byte keeps the name terminated.
  std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
  // The current flags are read first, so that setting IFF_UP leaves the other flags as they are.
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  // errno is saved before close, which may change it.
  const int error = errno;
  close(fd);
  if (!up) throw std::runtime_error("cannot set " + name + " up: " + std::strerror(error));
}

}  // namespace

TTestInterface::TTestInterface(const std::string& name) : name_(name) {
  // Kernels without the dummy driver mostly have one of the others built in; an interface of
  // any of them, up, lists its addresses like any other.
  for (const char* kind : {"dummy", "ifb", "bridge"}) {
    // Stops at the first kind the kernel accepts. A name that is already taken makes every kind
    // fail.
    if (MakeLink(name_, kind)) {
      kind_ = kind;
      break;
    }
  }
  if (kind_.empty()) throw std::runtime_error("cannot make an interface " + name_);
  Up(name_);
  // The index, which is 0 for an unknown name, is how the address requests name the interface.
  index_ = static_cast<int>(if_nametoindex(name_.c_str()));
  if (index_ == 0) throw std::runtime_error("no interface " + name_);
}

void TTestInterface::Add(const std::string& address, int prefix) {
  // Because of EXCL, adding an address that is already present is refused, with the kernel's
  // reason.
  ChangeAddress(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, address, prefix);
}

void TTestInterface::Remove(const std::string& address, int prefix) {
  // Deletion takes no create flags. An address that is not on the interface is refused by the
  // kernel.
  ChangeAddress(RTM_DELADDR, 0, address, prefix);
}

void TTestInterface::ChangeAddress(int type, int flags, const std::string& address, int prefix) {
  in_addr raw{};
  if (inet_pton(AF_INET, address.c_str(), &raw) != 1) {
    throw std::runtime_error("not an IPv4 address: " + address);
  }
  TRequest request(static_cast<std::uint16_t>(type), static_cast<std::uint16_t>(flags));
  ifaddrmsg body{};
  body.ifa_family = AF_INET;
  body.ifa_prefixlen = static_cast<std::uint8_t>(prefix);
  body.ifa_index = static_cast<std::uint32_t>(index_);
  request.Append(&body, sizeof body);
  // IFA_LOCAL and IFA_ADDRESS carry the same address, as for an interface without a peer.
  request.Attribute(IFA_LOCAL, &raw, sizeof raw);
  request.Attribute(IFA_ADDRESS, &raw, sizeof raw);
  if (const int error = request.Send(); error != 0) {
    throw std::runtime_error("cannot change " + address + " on " + name_ + ": " +
                             std::strerror(error));
  }
}

}  // namespace pelmiro::test
