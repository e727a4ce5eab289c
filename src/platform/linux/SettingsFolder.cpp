/*
 * Picks the folder for the settings: the program's own folder when it is writable and is not an
 * installed copy, otherwise a private "pelmiro" folder under the XDG config home, created if
 * needed.
 */
#include "platform/SettingsFolder.h"

#include <unistd.h>

#include <filesystem>

#include "BuildConfig.h"
#include "common/Errors.h"
#include "platform/linux/XdgBaseFolders.h"

namespace pelmiro {
namespace {

constexpr const char* kFolderName = "pelmiro";

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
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
  // For example, a config home of "/home/u/.config" gives "/home/u/.config/pelmiro/", which is
  // created before it is returned.
  std::string folder = WithSlash(configHome) + kFolderName + "/";
  MakePrivateFolders(folder);
  return folder;
}

bool IsInstalledIn(const std::string& exeDir) {
  std::filesystem::path bin(exeDir);
  // "/opt/x/bin/" has an empty filename, so its parent "/opt/x/bin" is the one tested.
  if (!bin.has_filename()) bin = bin.parent_path();  // a trailing '/'
  if (bin.filename() != "bin") return false;
  std::error_code ec;
  return std::filesystem::exists(
      bin.parent_path() / "share" / "applications" / (std::string(build::AppId) + ".desktop"), ec);
}

std::string SettingsFolder(const std::string& exeDir) {
  // An installed copy never keeps its settings beside the program, even when that folder is
  // writable.
  return SettingsFolderFor(exeDir, !IsInstalledIn(exeDir) && access(exeDir.c_str(), W_OK) == 0);
}

}  // namespace pelmiro
