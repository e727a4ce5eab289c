/*
 * Finds the config home by trying $XDG_CONFIG_HOME, then $HOME, then the user database, taking
 * each only when absolute.
 */
#include "platform/linux/XdgConfigHome.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace pelmiro {

std::string XdgConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config";
  // Reached only when $HOME is unset or relative.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    return std::string(pw->pw_dir) + "/.config";
  }
  return {};
}

}  // namespace pelmiro
