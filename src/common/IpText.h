#pragma once

#include <cstdint>
#include <string>

namespace pelmiro {

// A stored address is a signed 32-bit integer laid out as an IPv4 address in memory:
// the first octet is the lowest byte. -1 ("255.255.255.255") means none.
inline constexpr std::int32_t kNoAddress = -1;

// Dotted quad of the four bytes, lowest first (the C library's inet_ntoa).
std::string IpAddrToText(std::int32_t addr);

// The C library's inet_addr: text it does not accept, the empty text included, gives -1.
std::int32_t TextToIpAddr(const std::string& text);

}  // namespace pelmiro
