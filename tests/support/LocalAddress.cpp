/*
 * Picks a local address that is outside 127.*, and that no earlier listed address contains as a
 * substring.
 */
#include "LocalAddress.h"

#include <vector>

#include "platform/LocalAddresses.h"

namespace pelmiro::test {

std::optional<std::string> NonLoopbackAddress() {
  const std::vector<std::string> addresses = SystemLocalAddresses().List();
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (addresses[i].rfind("127.", 0) == 0) continue;
    bool shadowed = false;
    for (std::size_t j = 0; j < i; ++j)
      shadowed = shadowed || addresses[j].find(addresses[i]) != std::string::npos;
    if (!shadowed) return addresses[i];
  }
  return std::nullopt;
}

}  // namespace pelmiro::test
