#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pelmiro {

// The text that "--help" or "--version" asks for, when the first argument is exactly one of
// them; nothing for every other command line (the program then starts as usual, "-u" included).
std::optional<std::string> InfoRequested(const std::vector<std::string>& args);

}  // namespace pelmiro
