#pragma once

#include <string>
#include <vector>

#include "platform/LocalAddresses.h"

namespace pelmiro {

// The first local address that holds any non-empty pattern (case-sensitive substring);
// empty when none does. The order of the addresses decides, not the order of the patterns.
// Throws TPelmiroError when the addresses cannot be listed.
std::string FindLocalAddress(TLocalAddresses& local, const std::vector<std::string>& patterns);

// The patterns file: one pattern a line, without the blanks around it (a CR too); a UTF-8
// byte-order mark at the start is skipped, and so are blank lines and lines whose first
// non-blank character is '#'. A missing or unreadable file, or one that is no regular file,
// gives the empty list.
std::vector<std::string> ReadAddressPatterns(const std::string& path);

}  // namespace pelmiro
