/*
 * Converts between dotted-quad text and the stored int32 layout through the C library's in_addr
 * routines, moving the octets by hand so that the result does not depend on the host's byte order.
 */
#include "common/IpText.h"

#include <arpa/inet.h>

#include <cstring>

namespace pelmiro {

// in_addr holds the octets in memory order; our integer holds them lowest byte first.
std::string IpAddrToText(std::int32_t addr) {
  const auto value = static_cast<std::uint32_t>(addr);
  const unsigned char octets[4] = {
      static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
      static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  in_addr in{};
  std::memcpy(&in.s_addr, octets, sizeof octets);
  // inet_ntoa returns a static buffer, which is copied into the string at once; e.g. 0x0100007F
  // gives 127.0.0.1.
  return inet_ntoa(in);
}

std::int32_t TextToIpAddr(const std::string& text) {
  const in_addr_t raw = inet_addr(text.c_str());
  unsigned char octets[4];
  std::memcpy(octets, &raw, sizeof octets);
  const std::uint32_t value = std::uint32_t{octets[0]} | (std::uint32_t{octets[1]} << 8) |
                              (std::uint32_t{octets[2]} << 16) | (std::uint32_t{octets[3]} << 24);
  return static_cast<std::int32_t>(value);
}

}  // namespace pelmiro
