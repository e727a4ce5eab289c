// A datagram from the routing socket, as the address cache reads it. The bytes come from the
// kernel, but the reader must hold against any: it never reads outside the datagram, a datagram
// that does not frame into whole messages counts as a change (missing one would leave the monitor
// blind), and a well-framed one counts as a change exactly when one of its messages tells of an
// IPv4 address or a link, whatever the other messages around it are.

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FuzzKit.h"
#include "platform/linux/NetlinkChanges.h"

namespace pelmiro::fuzz {
namespace {

struct TFrame {
  std::size_t Offset = 0;  // of the message's header
  std::uint32_t Length = 0;
  std::uint16_t Type = 0;
};

std::uint32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

std::uint16_t Read16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint16_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// The messages of a datagram, read the plain way: a 16-byte header whose length covers itself
// and stays within the datagram, the next one at the length rounded up to 4. Nothing when the
// datagram is empty or does not frame.
std::optional<std::vector<TFrame>> ReferenceFrames(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return std::nullopt;
  std::vector<TFrame> frames;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 16) return std::nullopt;
    const std::uint32_t length = Read32(bytes, at);
    if (length < 16 || length > bytes.size() - at) return std::nullopt;
    frames.push_back({at, length, Read16(bytes, at + 4)});
    at += (static_cast<std::size_t>(length) + 3) / 4 * 4;
  }
  return frames;
}

// Whether one message tells of something that can change the list of IPv4 addresses.
bool ReferenceTellsOfAChange(const std::vector<std::uint8_t>& bytes, const TFrame& frame) {
  switch (frame.Type) {
    case RTM_NEWLINK:
    case RTM_DELLINK:
    case NLMSG_ERROR:
    case NLMSG_OVERRUN:
      return true;
    case RTM_NEWADDR:
    case RTM_DELADDR:
      // An address message too short to name its family cannot be ruled out.
      return frame.Length - 16 < sizeof(ifaddrmsg) || bytes[frame.Offset + 16] == AF_INET;
    default:
      return false;
  }
}

// The reader's answer on exactly these bytes, in a buffer of their size, so that any read past
// the end is caught.
bool Answer(const std::vector<std::uint8_t>& bytes) {
  return NetlinkSignalsAddressChange(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}

}  // namespace
}  // namespace pelmiro::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmiro::fuzz;

  const std::vector<std::uint8_t> datagram(data, data + size);
  const bool changed = Answer(datagram);
  const std::optional<std::vector<TFrame>> frames = ReferenceFrames(datagram);
  if (!frames) {
    FUZZ_CHECK(changed, "a datagram that does not frame must count as a change: " +
                            Printable({reinterpret_cast<const char*>(data), size}));
    return 0;
  }

  bool any = false;
  for (const TFrame& frame : *frames) {
    const bool tells = ReferenceTellsOfAChange(datagram, frame);
    any = any || tells;
    // Each message alone, as a datagram of its own, gives the same answer as the plain reading.
    const std::vector<std::uint8_t> alone(
        datagram.begin() + static_cast<long>(frame.Offset),
        datagram.begin() + static_cast<long>(frame.Offset + frame.Length));
    FUZZ_CHECK(Answer(alone) == tells, "message of type " + std::to_string(frame.Type) +
                                           " read alone: expected " + std::to_string(tells));
  }
  FUZZ_CHECK(changed == any, "the datagram's answer is not that of its messages: expected " +
                                 std::to_string(any) + " for " +
                                 Printable({reinterpret_cast<const char*>(data), size}));
  return 0;
}
