#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/LocalAddresses.h"

namespace pelmiro {

// The first local address that holds any non-empty pattern (case-sensitive substring);
// empty when none does. The order of the addresses decides, not the order of the patterns.
// Throws TPelmiroError when the addresses cannot be listed.
std::string FindLocalAddress(TLocalAddresses& local, const std::vector<std::string>& patterns);

// The largest patterns file read: thousands of patterns, far more than anyone types, while
// every pattern is looked for in every local address at each look of the monitor (once a second
// at the most).
inline constexpr std::size_t kMaxPatternsBytes = std::size_t{64} << 10;

// The patterns file: one pattern a line, without the blanks around it (a CR too); a UTF-8
// byte-order mark at the start is skipped, and so are blank lines and lines whose first
// non-blank character is '#'. A missing or unreadable file, or one that is no regular file,
// gives the empty list. A file larger than kMaxPatternsBytes is not read: it throws
// TPelmiroError("Unable to read <path>: the file is larger than 64 KiB"), so that whoever made
// it learns why no pattern counts.
std::vector<std::string> ReadAddressPatterns(const std::string& path);

}  // namespace pelmiro
