#pragma once

#include <string>

namespace pelmiro {

// Makes outside text (a service reply) safe to put into status markup: it is shown literally and
// cannot open links, pictures or formatting. '&', '<', '>' and '"' become "&amp;", "&lt;",
// "&gt;" and "&quot;"; every other byte is kept.
std::string EscapeMarkupText(const std::string& text);

}  // namespace pelmiro
