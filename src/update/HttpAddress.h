#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelmiro {

// A plain-http address as the client uses it: where to connect and what to ask for. It never
// holds credentials or a fragment: those are dropped when an address is made.
struct THttpAddress {
  std::string Host;  // as written; an IPv6 literal keeps its brackets
  std::uint16_t Port = 80;
  std::string Target;  // path and query, as they go on the request line

  // The value of the Host header: the host, and ":" with the port unless it is 80.
  std::string HostHeader() const;
  // The host to connect to: an IPv6 literal without its brackets.
  std::string ConnectHost() const;
};

// Resolves `reference` (an absolute address or a relative one, as a Location header gives it)
// against `base` as browsers do, and keeps the result only when it is plain http. Throws
// TPelmiroError when it is not, or when it names no valid host or port.
THttpAddress ResolveHttpAddress(const THttpAddress& base, std::string_view reference);

// "http://" + `hostPort` + `path`, checked like a redirect's address.
THttpAddress MakeHttpAddress(std::string_view hostPort, std::string_view path);

}  // namespace pelmiro
