#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "SettingsTestKit.h"
#include "common/Errors.h"

namespace pelmiro::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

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

TEST_F(AtomicSaveTest, ASaveWritesThroughLinksAndTheLinksStay) {
  const struct {
    const char* Name;
    // Each link as (where it stands, what it says); the first is pelmi.ini itself. "OTHER"
    // stands for the other folder.
    std::vector<std::pair<std::string, std::string>> Links;
    std::string Target;  // within the other folder
    bool TargetExists;
  } cases[] = {
      {"a file in another folder", {{"pelmi.ini", "OTHER/real.ini"}}, "real.ini", true},
      {"a relative link", {{"pelmi.ini", "../OTHERNAME/real.ini"}}, "real.ini", true},
      {"a dangling link", {{"pelmi.ini", "OTHER/new.ini"}}, "new.ini", false},
      {"a chain",
       {{"pelmi.ini", "OTHER/hop.ini"}, {"OTHER/hop.ini", "sub/real.ini"}},
       "sub/real.ini",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TScratchDir other;
    fs::create_directory(other.File("sub"));
    const std::string otherName = fs::path(other.Path()).parent_path().filename().string();
    const auto expand = [&](std::string text) {
      if (text.starts_with("OTHER/")) return other.File(text.substr(6));
      if (text.starts_with("../OTHERNAME/")) return "../" + otherName + "/" + text.substr(13);
      return text;
    };
    fs::remove(IniPath());
    for (const auto& [at, says] : c.Links) {
      fs::create_symlink(expand(says), at == "pelmi.ini" ? IniPath() : expand(at));
    }
    const std::string target = other.File(c.Target);
    if (c.TargetExists) WriteFileBytes(target, "[Config]\nModemRouter=1\n");
    const fs::path folder = fs::path(target).parent_path();

    auto store = MakeStore();
    InitSettings(*store);
    EXPECT_EQ(store->ModemRouter, c.TargetExists);  // read through the link
    store->ReplaceEntries({"linked.example"}, {"pw"});
    store->Save();

    for (const auto& [at, says] : c.Links) {
      const std::string link = at == "pelmi.ini" ? IniPath() : expand(at);
      EXPECT_TRUE(fs::is_symlink(link)) << link;
      EXPECT_EQ(fs::read_symlink(link).string(), expand(says)) << link;
    }
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(ReadFileBytes(target), IniText());
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The temporary file was made and renamed in the target's folder: nothing stays anywhere.
    ExpectNoLeftovers();
    for (const auto& name : Names(folder.string())) EXPECT_FALSE(name.starts_with(".")) << name;

    auto again = MakeStore();
    ASSERT_TRUE(again->Load());
    EXPECT_EQ(again->Domains, std::vector<std::string>{"linked.example"});
    EXPECT_EQ(again->Passwords, std::vector<std::string>{"pw"});
  }
}

TEST_F(AtomicSaveTest, ALinkLoopGivesTheErrorAndLeavesTheLinks) {
  TScratchDir other;
  fs::create_symlink(other.File("loop.ini"), IniPath());
  fs::create_symlink(IniPath(), other.File("loop.ini"));
  auto store = MakeStore();
  ExpectUnableToWrite(*store);
  EXPECT_TRUE(fs::is_symlink(IniPath()));
  EXPECT_TRUE(fs::is_symlink(other.File("loop.ini")));
  ExpectNoLeftovers();
  EXPECT_EQ(Names(other.Path()), std::set<std::string>{"loop.ini"});
}

}  // namespace
}  // namespace pelmiro::test
