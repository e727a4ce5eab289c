#pragma once

#include <cstddef>
#include <string>

namespace pelmiro {

// Makes outside text (a service reply) safe to put into status markup: it is shown literally and
// cannot open links, pictures or formatting. '&', '<', '>' and '"' become "&amp;", "&lt;",
// "&gt;" and "&quot;"; every other byte is kept.
std::string EscapeMarkupText(const std::string& text);

// The most characters of service text that the address line shows.
constexpr std::size_t kAddressLineMaxChars = 64;

// Service text (an update reply's address line, an address query's body) as the address line
// shows it: the first kAddressLineMaxChars characters, line breaks counting like any other, then
// "…" when there were more; as text, never as markup. However long the reply, what the window
// lays out stays small.
std::string AddressLineText(const std::string& text);

}  // namespace pelmiro
