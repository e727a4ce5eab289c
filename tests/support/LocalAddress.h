#pragma once

#include <optional>
#include <string>

namespace pelmiro::test {

// The first address of this machine outside the loopback that no address before it contains, so
// that a pelmi.patterns line holding it makes the program take exactly this address (patterns
// match as substrings, in the order of the addresses); nothing when there is none.
std::optional<std::string> NonLoopbackAddress();

}  // namespace pelmiro::test
