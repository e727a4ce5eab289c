#pragma once

#include <string>
#include <vector>

#include "platform/LocalAddresses.h"

namespace pelmiro {

// The first local address that holds any non-empty pattern (case-sensitive substring);
// empty when none does. Throws TPelmiroError when the addresses cannot be listed.
std::string FindLocalAddress(TLocalAddresses& local, const std::vector<std::string>& patterns);

// The patterns file: one pattern a line; blank lines and lines starting with '#' skipped.
// No file gives the empty list.
std::vector<std::string> ReadAddressPatterns(const std::string& path);

}  // namespace pelmiro
