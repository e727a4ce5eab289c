#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "BuildConfig.h"
#include "ScratchDir.h"
#include "common/Errors.h"
#include "platform/SettingsFolder.h"
#include "platform/linux/XdgAutostart.h"
#include "settings/SettingsHandler.h"

namespace pelmiro::test {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back afterwards.
class TEnvVar {
 public:
  TEnvVar(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~TEnvVar() { Set(old_); }
  TEnvVar(const TEnvVar&) = delete;
  TEnvVar& operator=(const TEnvVar&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

unsigned Mode(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// A scratch home for the folders, and an autostart folder of the test's own for the stores that
// a case makes there.
class SettingsFolderTest : public ::testing::Test {
 protected:
  static constexpr const char* kExe = "/opt/pelmiro/bin/pelmiro";

  std::string ExeDir() const { return dir.File("bin"); }

  TScratchDir dir;
  TXdgAutostart autostart{dir.Path() + "config"};
};

TEST_F(SettingsFolderTest, AWritableProgramFolderKeepsTheSettingsBesideTheProgram) {
  const TEnvVar config("XDG_CONFIG_HOME", dir.File("xdg"));
  EXPECT_EQ(SettingsFolderFor(ExeDir(), true), ExeDir() + "/");
  EXPECT_EQ(SettingsFolderFor(ExeDir() + "/", true), ExeDir() + "/");
  EXPECT_EQ(SettingsFolder(dir.Path()), dir.Path()) << "a folder this test may write to";
  EXPECT_FALSE(fs::exists(dir.File("xdg"))) << "the config folder is not even made";
}

// Installed with its menu entry, the program keeps its settings in the config folder even where
// its user may write to its folder (root in /usr/bin; anyone with ~/.local as the prefix).
TEST_F(SettingsFolderTest, AnInstalledProgramUsesTheConfigFolderEvenWhereItMayWrite) {
  const TEnvVar config("XDG_CONFIG_HOME", dir.File("xdg"));
  fs::create_directories(dir.File("prefix/bin"));
  EXPECT_FALSE(IsInstalledIn(dir.File("prefix/bin")));
  EXPECT_EQ(SettingsFolder(dir.File("prefix/bin")), dir.File("prefix/bin/"));

  fs::create_directories(dir.File("prefix/share/applications"));
  WriteFileBytes(dir.File("prefix/share/applications/") + build::AppId + ".desktop", "");
  for (const std::string& exeDir : {dir.File("prefix/bin"), dir.File("prefix/bin/")}) {
    EXPECT_TRUE(IsInstalledIn(exeDir)) << exeDir;
    EXPECT_EQ(SettingsFolder(exeDir), dir.File("xdg/pelmiro/")) << exeDir;
  }
  // Only a bin folder counts, and only our own entry.
  fs::create_directories(dir.File("prefix/libexec"));
  EXPECT_FALSE(IsInstalledIn(dir.File("prefix/libexec")));
  fs::rename(dir.File("prefix/share/applications/") + build::AppId + ".desktop",
             dir.File("prefix/share/applications/other.desktop"));
  EXPECT_FALSE(IsInstalledIn(dir.File("prefix/bin")));
}

TEST_F(SettingsFolderTest, OtherwiseTheyLiveInThePrivateConfigFolder) {
  // The config home and its parent do not exist yet: all are made, private.
  const TEnvVar config("XDG_CONFIG_HOME", dir.File("a/xdg"));
  EXPECT_EQ(SettingsFolderFor(ExeDir(), false), dir.File("a/xdg/pelmiro/"));
  for (const char* made : {"a", "a/xdg", "a/xdg/pelmiro"}) {
    SCOPED_TRACE(made);
    EXPECT_EQ(Mode(dir.File(made)), 0700u);
  }
  EXPECT_FALSE(fs::exists(ExeDir()));

  // The store keeps all of its files there, pelmi.ini private as always.
  TSettingsHandler store(SettingsFolderFor(ExeDir(), false), kExe, autostart);
  InitSettings(store);
  EXPECT_EQ(store.IniPath(), dir.File("a/xdg/pelmiro/pelmi.ini"));
  EXPECT_EQ(store.LegacyPath(), dir.File("a/xdg/pelmiro/pelmi.conf"));
  EXPECT_EQ(Mode(store.IniPath()), 0600u);
}

TEST_F(SettingsFolderTest, FoldersThatExistKeepTheirModes) {
  fs::create_directories(dir.File("xdg/pelmiro"));
  chmod(dir.File("xdg").c_str(), 0755);
  chmod(dir.File("xdg/pelmiro").c_str(), 0750);
  const TEnvVar config("XDG_CONFIG_HOME", dir.File("xdg"));
  EXPECT_EQ(SettingsFolderFor(ExeDir(), false), dir.File("xdg/pelmiro/"));
  EXPECT_EQ(Mode(dir.File("xdg")), 0755u);
  EXPECT_EQ(Mode(dir.File("xdg/pelmiro")), 0750u);
}

TEST_F(SettingsFolderTest, ARelativeOrEmptyConfigHomeIsIgnored) {
  const TEnvVar home("HOME", dir.File("home"));
  for (const char* value : {"relative/xdg", ""}) {
    SCOPED_TRACE(value);
    const TEnvVar config("XDG_CONFIG_HOME", std::string(value));
    EXPECT_EQ(SettingsFolderFor(ExeDir(), false), dir.File("home/.config/pelmiro/"));
  }
  const TEnvVar unset("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(SettingsFolderFor(ExeDir(), false), dir.File("home/.config/pelmiro/"));
  EXPECT_EQ(Mode(dir.File("home/.config/pelmiro")), 0700u);
}

TEST_F(SettingsFolderTest, AFolderThatCannotBeMadeIsReportedByTheFirstSave) {
  // A file stands where the folder belongs.
  fs::create_directories(dir.File("xdg"));
  WriteFileBytes(dir.File("xdg/pelmiro"), "");
  const TEnvVar config("XDG_CONFIG_HOME", dir.File("xdg"));
  const std::string folder = SettingsFolderFor(ExeDir(), false);
  EXPECT_EQ(folder, dir.File("xdg/pelmiro/"));

  TSettingsHandler store(folder, kExe, autostart);
  try {
    InitSettings(store);
    FAIL() << "no error";
  } catch (const TPelmiroError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + folder + "pelmi.ini");
  }
  EXPECT_TRUE(fs::is_regular_file(dir.File("xdg/pelmiro")));
}

}  // namespace
}  // namespace pelmiro::test
