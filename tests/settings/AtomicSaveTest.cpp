#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "SettingsTestKit.h"
#include "common/Errors.h"

namespace pelmiro::test {
namespace {

namespace fs = std::filesystem;

class AtomicSaveTest : public SettingsTest {
 protected:
  void ExpectUnableToWrite(TSettingsHandler& store) {
    try {
      store.Save();
      FAIL() << "no error";
    } catch (const TPelmiroError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + IniPath());
    }
  }
  // Only pelmi.ini (and perhaps the autostart folder): no temporary file stays behind.
  void ExpectNoLeftovers() {
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "pelmi.ini" || name == "config") << name;
    }
  }
};

TEST_F(AtomicSaveTest, TheFileIsWrittenWithMode0600) {
  WriteFileBytes(IniPath(), "[Config]\n");
  chmod(IniPath().c_str(), 0644);
  auto store = MakeStore();
  store->Save();
  struct stat info {};
  ASSERT_EQ(stat(IniPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ExpectNoLeftovers();
}

TEST_F(AtomicSaveTest, AFolderInThePlaceOfTheFileGivesTheError) {
  fs::create_directory(IniPath());
  auto store = MakeStore();
  ExpectUnableToWrite(*store);
  EXPECT_TRUE(fs::is_directory(IniPath()));
  ExpectNoLeftovers();
}

TEST_F(AtomicSaveTest, AWriteCutShortLeavesTheOldFileWhole) {
  auto store = MakeStore();
  store->ReplaceEntries({"old.example"}, {"old"});
  store->Save();
  const std::string before = IniText();

  std::vector<std::string> names(40, "new.example"), passwords(40, "new");
  store->ReplaceEntries(names, passwords);

  // A file size limit makes the write fail part-way, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = before.size() + 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  ExpectUnableToWrite(*store);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(IniText(), before);
  ExpectNoLeftovers();
  store->Save();
  EXPECT_EQ(Lines(IniText()).size(), 5u + 2 * 40);
}

TEST_F(AtomicSaveTest, AnUnwritableFolderGivesTheErrorAndKeepsTheOldFile) {
  auto store = MakeStore();
  store->Save();
  const std::string before = IniText();
  chmod(dir.Path().c_str(), 0500);
  if (access(dir.Path().c_str(), W_OK) == 0) {
    chmod(dir.Path().c_str(), 0700);
    GTEST_SKIP() << "folder permissions do not bind this user";
  }
  store->PrevIpAddr = 1;
  ExpectUnableToWrite(*store);
  chmod(dir.Path().c_str(), 0700);
  EXPECT_EQ(IniText(), before);
}

}  // namespace
}  // namespace pelmiro::test
