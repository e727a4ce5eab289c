/*
 * Maps a reply line to a result by trying fixed key texts in table order, returning urUnknown when
 * none occurs.
 */
#include "update/UpdateResult.h"

#include <string_view>

namespace pelmiro {

TUpdateResult ClassifyResponse(const std::string& line) {
  struct TKey {
    std::string_view Text;
    TUpdateResult Result;
  };
  static constexpr TKey Keys[] = {
      {"ERROR DOMAIN PASSWORD", urBadPassword},
      {"UPDATE OK", urOk},
      {"ERROR TIMEOUT", urTooOften},
      {"ERROR SAME IP", urSameIp},
      {"ERROR TEMPORARY UNAVAILABLE", urUnavailable},
  };
  for (const TKey& key : Keys) {
    if (line.find(key.Text) != std::string::npos) return key.Result;
  }
  // An empty line matches no key and lands here.
  return urUnknown;
}

}  // namespace pelmiro
