#pragma once

#include <string>
#include <vector>

namespace pelmiro {

// The service's reply as lines: CR, LF and CR LF each end a line; the text ends at its first NUL;
// a break at the very end opens no further line, so an empty reply has none; nothing is trimmed.
std::vector<std::string> SplitReplyLines(const std::string& reply);

}  // namespace pelmiro
