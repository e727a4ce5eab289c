#pragma once

#include <string>

namespace pelmiro {

// The user's config home as the XDG base-directory convention names it: $XDG_CONFIG_HOME when
// it is an absolute path (anything else is ignored), else ~/.config, with the home folder from
// $HOME or, failing that, from the user database. Empty when no home can be found. Looked up
// at every call, without a trailing '/'.
std::string XdgConfigHome();

}  // namespace pelmiro
