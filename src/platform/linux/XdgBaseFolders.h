#pragma once

#include <string>

namespace pelmiro {

// The user's base folders as the XDG base-directory convention names them: the variable's value
// when it is an absolute path (anything else is ignored), else its default under the home
// folder, taken from $HOME or, failing that, from the user database. Empty when no home can be
// found. Looked up at every call, without a trailing '/'.

// $XDG_CONFIG_HOME, by default ~/.config.
std::string XdgConfigHome();
// $XDG_STATE_HOME, by default ~/.local/state.
std::string XdgStateHome();

// Makes every missing folder of `path` (absolute, ending in '/') with mode 0700, whatever the
// umask; folders that exist are left as they are. Stops at the first that cannot be made.
void MakePrivateFolders(const std::string& path);

}  // namespace pelmiro
