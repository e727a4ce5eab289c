#include "platform/SettingsFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "BuildConfig.h"
#include "common/Errors.h"
#include "platform/linux/XdgConfigHome.h"

namespace pelmiro {
namespace {

constexpr const char* kFolderName = "pelmiro";

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// Makes every missing folder of `path` (absolute, ending in '/') with mode 0700. The mode is
// set after mkdir as well, so that an odd umask cannot leave a folder the user cannot enter.
void MakePrivateFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) == 0) {
      chmod(folder.c_str(), 0700);
    } else if (errno != EEXIST) {
      return;
    }
  }
}

}  // namespace

std::string SettingsFolderFor(const std::string& exeDir, bool exeDirWritable) {
  if (exeDirWritable) return WithSlash(exeDir);
  const std::string configHome = XdgConfigHome();
  if (configHome.empty()) {
    throw TPelmiroError(
        "Unable to find the folder for the settings: the program's folder is not writable and "
        "neither XDG_CONFIG_HOME nor HOME names a folder");
  }
  const std::string folder = WithSlash(configHome) + kFolderName + "/";
  MakePrivateFolders(folder);
  return folder;
}

bool IsInstalledIn(const std::string& exeDir) {
  std::filesystem::path bin(exeDir);
  if (!bin.has_filename()) bin = bin.parent_path();  // a trailing '/'
  if (bin.filename() != "bin") return false;
  std::error_code ec;
  return std::filesystem::exists(
      bin.parent_path() / "share" / "applications" / (std::string(build::AppId) + ".desktop"), ec);
}

std::string SettingsFolder(const std::string& exeDir) {
  return SettingsFolderFor(exeDir, !IsInstalledIn(exeDir) && access(exeDir.c_str(), W_OK) == 0);
}

}  // namespace pelmiro
