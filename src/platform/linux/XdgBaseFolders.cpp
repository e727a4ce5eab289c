#include "platform/linux/XdgBaseFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace pelmiro {
namespace {

// Without the trailing '/' that a home such as "/home/me/" has.
std::string Under(std::string folder, const char* underHome) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder == "/" && underHome[0] == '/') return underHome;
  return folder + underHome;
}

std::string BaseFolder(const char* variable, const char* underHome) {
  const char* xdg = std::getenv(variable);
  if (xdg && xdg[0] == '/') return Under(xdg, "");
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return Under(home, underHome);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    return Under(pw->pw_dir, underHome);
  }
  return {};
}

}  // namespace

std::string XdgConfigHome() { return BaseFolder("XDG_CONFIG_HOME", "/.config"); }

std::string XdgStateHome() { return BaseFolder("XDG_STATE_HOME", "/.local/state"); }

void MakePrivateFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    // The mode is set after mkdir as well, so that an odd umask cannot leave a folder the user
    // cannot enter.
    if (mkdir(folder.c_str(), 0700) == 0) {
      chmod(folder.c_str(), 0700);
    } else if (errno != EEXIST) {
      return;
    }
  }
}

}  // namespace pelmiro
