#pragma once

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

// The platform's list (getifaddrs on Linux).
TLocalAddresses& SystemLocalAddresses();

}  // namespace pelmiro
