#include "platform/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "common/Errors.h"
#include "platform/linux/NetlinkChanges.h"

namespace pelmiro {
namespace {

class TInterfaceAddresses : public TLocalAddresses {
 public:
  std::vector<std::string> List() override {
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0) {
      throw TPelmiroError("Cannot list the local addresses: " +
                          std::system_category().message(errno));
    }
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(first, &freeifaddrs);

    std::vector<std::string> addresses;
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
      if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
      // Only the addresses the machine is reachable at: the loopback and interfaces that are
      // down are no candidates for the public address.
      if ((entry->ifa_flags & IFF_LOOPBACK) != 0 || (entry->ifa_flags & IFF_UP) == 0) continue;
      const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
      char text[INET_ADDRSTRLEN] = {};
      if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) != nullptr) {
        addresses.emplace_back(text);
      }
    }
    return addresses;
  }
};

}  // namespace

TLocalAddresses& InterfaceAddresses() {
  static TInterfaceAddresses addresses;
  return addresses;
}

TLocalAddresses& SystemLocalAddresses() {
  // The socket is subscribed here, before the cache's first listing. Never destroyed: the thread
  // of a watch waits on it until the process ends.
  static auto* addresses = new TCachedLocalAddresses(
      InterfaceAddresses(), std::make_unique<TNetlinkChanges>(OpenRouteSocket()));
  return *addresses;
}

}  // namespace pelmiro
