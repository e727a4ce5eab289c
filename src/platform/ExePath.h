#pragma once

#include <string>

namespace pelmiro {

// The running executable's full path, and its folder with a trailing separator.
std::string ExePath();
std::string ExeDir();

}  // namespace pelmiro
