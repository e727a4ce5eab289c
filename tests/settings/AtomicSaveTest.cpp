#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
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

// Sets the file's (or the link's own) times `seconds` into the past.
void Age(const std::string& path, int seconds) {
  timeval times[2]{};
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(lutimes(path.c_str(), times), 0) << path;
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

// A settings file marked read-only is not replaced behind the user's back, root or not.
TEST_F(AtomicSaveTest, AReadOnlyFileGivesTheErrorAndStaysAsItIs) {
  auto store = MakeStore();
  store->Save();
  const std::string before = IniText();
  ASSERT_EQ(chmod(IniPath().c_str(), 0444), 0);
  store->PrevIpAddr = 1;
  ExpectUnableToWrite(*store);
  EXPECT_EQ(IniText(), before);
  struct stat info {};
  ASSERT_EQ(stat(IniPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0444u);
  ExpectNoLeftovers();
}

// A settings file that is there but cannot be read is not taken for an empty one: loading it
// tells so, and a save does not replace it with what such a reading found. Run as a user whom
// the file's mode binds (root reads any file).
TEST_F(AtomicSaveTest, AnUnreadableFileGivesTheErrorAndIsNeverSavedOver) {
  WriteFileBytes(IniPath(), "[Config]\nModemRouter=1\n[Domain1]\nData=" +
                                HexEncode(RawRecord("mine.example", "secret")) + "\n");
  const std::string before = IniText();
  constexpr uid_t kNobody = 65534;
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(dir.Path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(IniPath().c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(IniPath().c_str(), 0000), 0);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  // Every folder above must let that user through: our own scratch folders are opened for the
  // test, any other that does not skips it.
  std::vector<std::pair<std::string, mode_t>> opened;
  const auto restore = [&opened] {
    for (const auto& [folder, mode] : opened) chmod(folder.c_str(), mode);
  };
  std::string folder = fs::path(dir.Path()).parent_path();
  while ((folder = fs::path(folder).parent_path()) != "/") {
    struct stat info {};
    if (!root || stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) != 0) continue;
    if (fs::path(folder).filename().string().rfind("pelmiro-test-", 0) != 0) {
      restore();
      GTEST_SKIP() << folder << " does not let another user through";
    }
    opened.emplace_back(folder, info.st_mode & 07777);
    chmod(folder.c_str(), (info.st_mode & 07777) | S_IXOTH);
  }

  // In a child process, as that user: 0 when every expectation holds, else the first that failed.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(10);
    if (access(IniPath().c_str(), R_OK) == 0) _exit(11);  // the mode does not bind this user
    auto store = MakeStore();
    const auto unableToRead = [&](const std::function<void()>& act) {
      try {
        act();
      } catch (const TPelmiroError& e) {
        return std::string(e.what()) == "Unable to read " + IniPath();
      }
      return false;
    };
    if (!unableToRead([&] { InitSettings(*store); })) _exit(1);
    store->ReplaceEntries({"other.example"}, {"x"});
    if (!unableToRead([&] { store->Save(); })) _exit(2);
    _exit(0);
  }
  int status = 0;
  const pid_t waited = waitpid(child, &status, 0);
  restore();
  ASSERT_EQ(waited, child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 11) GTEST_SKIP() << "file permissions do not bind this user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the load, 2: the save did not say so";
  chmod(IniPath().c_str(), 0600);
  EXPECT_EQ(IniText(), before);
}

// A settings file larger than any this program writes is neither read (which would hold up the
// start and take several times its size in memory) nor saved over: loading and saving say so,
// naming the file, and it stays byte for byte. One at the limits is read as usual.
TEST_F(AtomicSaveTest, AFileBeyondTheLimitsIsRefusedAndNeverSavedOver) {
  const std::string head = "[Config]\nModemRouter=1\n";
  struct TCase {
    const char* what;
    std::function<void()> make;
    std::string refusal;  // empty: read
  };
  // Extended with a hole: a file of that size that costs no disk space.
  const auto sparse = [&](std::size_t size) {
    WriteFileBytes(IniPath(), head);
    ASSERT_EQ(truncate(IniPath().c_str(), static_cast<off_t>(size)), 0);
  };
  const auto sections = [&](std::size_t count) {
    std::string text = head;
    for (std::size_t i = 1; i < count; ++i) text += "[]\n";
    WriteFileBytes(IniPath(), text);
  };
  const std::size_t maxBytes = TSettingsHandler::kMaxIniBytes;
  const std::size_t maxSections = TSettingsHandler::kMaxIniSections;
  const TCase cases[] = {
      {"at the size limit", [&] { sparse(maxBytes); }, ""},
      {"one byte larger", [&] { sparse(maxBytes + 1); }, ": the file is larger than 16 MiB"},
      {"at the section limit", [&] { sections(maxSections); }, ""},
      {"one section more", [&] { sections(maxSections + 1); },
       ": the file holds more than " + std::to_string(maxSections) + " sections"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const std::string before = IniText();
    const auto said = [&](const std::function<void()>& act) -> std::string {
      try {
        act();
      } catch (const TPelmiroError& e) {
        return e.what();
      }
      return {};
    };
    auto store = MakeStore();
    if (c.refusal.empty()) {
      EXPECT_EQ(said([&] { InitSettings(*store); }), "");
      EXPECT_TRUE(store->ModemRouter);
      continue;
    }
    const std::string expected = "Unable to read " + IniPath() + c.refusal;
    EXPECT_EQ(said([&] { InitSettings(*store); }), expected);
    EXPECT_TRUE(store->Domains.empty());
    EXPECT_EQ(IniText(), before) << "after the start";
    store->ReplaceEntries({"other.example"}, {"x"});
    EXPECT_EQ(said([&] { store->Save(); }), expected);
    EXPECT_EQ(IniText(), before) << "after a save";
    ExpectNoLeftovers();
  }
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
    // A temporary file that an earlier save through the link left behind.
    const fs::path folder = fs::path(target).parent_path();
    const std::string stale =
        (folder / ("." + fs::path(target).filename().string() + ".Ab3dE9")).string();
    WriteFileBytes(stale, "half");
    Age(stale, 120);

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
    EXPECT_FALSE(fs::exists(stale));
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

TEST_F(AtomicSaveTest, StartRemovesOnlyOurOwnStaleTemporaryFiles) {
  WriteFileBytes(IniPath(), "[Config]\nModemRouter=1\n");
  const std::set<std::string> stale = {".pelmi.ini.Ab3dE9", ".pelmi.ini.zzzzzz",
                                       ".pelmi.ini.000000"};
  const std::set<std::string> unlike = {
      ".pelmi.ini.Ab3dE",   ".pelmi.ini.Ab3dE9x", ".pelmi.ini.Ab-dE9",      ".pelmi.ini.Ab dE9",
      ".pelmi.ini.",        "pelmi.ini.Ab3dE9",   ".pelmi.conf.Ab3dE9",     ".Pelmi.ini.Ab3dE9",
      "x.pelmi.ini.Ab3dE9", ".pelmi.ini.Ab3dE9.", ".pelmi.ini.Ab3d\xC9\x39"};
  for (const auto& name : stale) WriteFileBytes(dir.File(name), "x");
  for (const auto& name : unlike) WriteFileBytes(dir.File(name), "x");
  // Named like ours, but young, or not a regular file.
  WriteFileBytes(dir.File(".pelmi.ini.Young1"), "x");
  Age(dir.File(".pelmi.ini.Young1"), 20);
  fs::create_directory(dir.File(".pelmi.ini.Folder"));
  TScratchDir other;
  WriteFileBytes(other.File("victim"), "keep me");
  Age(other.File("victim"), 600);
  fs::create_symlink(other.File("victim"), dir.File(".pelmi.ini.Link00"));
  std::set<std::string> kept = unlike;
  kept.insert({"pelmi.ini", ".pelmi.ini.Young1", ".pelmi.ini.Folder", ".pelmi.ini.Link00"});
  // Someone else's, where this user may give files away.
  const bool root = geteuid() == 0;
  if (root) {
    WriteFileBytes(dir.File(".pelmi.ini.Theirs"), "x");
    ASSERT_EQ(chown(dir.File(".pelmi.ini.Theirs").c_str(), 65534, 65534), 0);
    kept.insert(".pelmi.ini.Theirs");
  }
  for (const auto& name : stale) Age(dir.File(name), 61);
  // Dated ahead of the clock, which has been set back since.
  WriteFileBytes(dir.File(".pelmi.ini.Ahead1"), "x");
  Age(dir.File(".pelmi.ini.Ahead1"), -3600);
  for (const auto& name : kept) {
    if (name != ".pelmi.ini.Young1") Age(dir.File(name), 3600);
  }

  auto store = MakeStore();
  InitSettings(*store);

  EXPECT_TRUE(store->ModemRouter);
  EXPECT_EQ(Names(dir.Path()), kept);
  EXPECT_EQ(ReadFileBytes(other.File("victim")), "keep me");
}

TEST_F(AtomicSaveTest, TheTemporaryFileOfASaveCutShortIsRemovedAtALaterStart) {
  auto store = MakeStore();
  store->ReplaceEntries({"old.example"}, {"old"});
  store->Save();
  const std::string before = IniText();
  store->ReplaceEntries(std::vector<std::string>(40, "new.example"),
                        std::vector<std::string>(40, "new"));

  // A process killed in the middle of a save, as by a full disk or a power cut.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const rlimit limited{before.size() + 100, before.size() + 100};
    setrlimit(RLIMIT_FSIZE, &limited);
    std::signal(SIGXFSZ, SIG_DFL);
    try {
      store->Save();
    } catch (...) {
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(IniText(), before);
  std::set<std::string> names = Names(dir.Path());
  names.erase("pelmi.ini");
  names.erase("config");
  ASSERT_EQ(names.size(), 1u);
  const std::string leftover = *names.begin();

  // Younger than a minute: it may still be written, and stays.
  InitSettings(*MakeStore());
  EXPECT_TRUE(fs::exists(dir.File(leftover)));

  Age(dir.File(leftover), 90);
  auto later = MakeStore();
  InitSettings(*later);
  EXPECT_FALSE(fs::exists(dir.File(leftover)));
  EXPECT_EQ(IniText(), before);
  EXPECT_EQ(later->Domains, std::vector<std::string>{"old.example"});
}

}  // namespace
}  // namespace pelmiro::test
