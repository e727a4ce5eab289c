/*
 * Tests how the settings store mirrors its Autostart flag in a desktop autostart entry. Saving
 * with the flag on writes an entry whose Exec value quotes the executable path. Loading sets the
 * flag only when that path appears byte for byte in the Exec value of the entry's [Desktop Entry]
 * section. Each test builds stores through MakeStore, drives Save and Load, and inspects the file
 * through Entry, EntryPath and the fixture's autostart object. The cases cover moved executables,
 * foreign or oversized entries, escaping of hostile paths, a failed write stopping the save, and
 * the lookup of XDG_CONFIG_HOME.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "SettingsTestKit.h"
#include "common/Errors.h"

namespace pelmiro::test {
namespace {

namespace fs = std::filesystem;

class AutostartTest : public SettingsTest {
 protected:
  std::string Entry() const { return ReadFileBytes(EntryPath()); }

  // The entry is one that desktops accept (checked where the validator is installed).
  void ExpectValidEntry() const {
    // The check runs only when desktop-file-validate is on the PATH; without it the check is
    // skipped rather than failed.
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) return;
    // The path goes to the shell in single quotes; a nonzero exit fails the test and prints the
    // entry text.
    EXPECT_EQ(std::system(("desktop-file-validate '" + EntryPath() + "'").c_str()), 0) << Entry();
  }
};

TEST_F(AutostartTest, TheEntryHoldsThePathInQuotesAndIsFoundAgain) {
  // The space in this path is why the expected Exec value below is wrapped in quotes.
  auto store = MakeStore("/opt/pel miro/pelmiro");
  store->Autostart = true;
  store->Save();
  EXPECT_EQ(EntryPath(), dir.Path() + "config/autostart/MorPelmiro.desktop");
  EXPECT_EQ(Entry(),
            "[Desktop Entry]\nType=Application\nName=Qinsor Pelmiro\n"
            "Exec=\"/opt/pel miro/pelmiro\"\nIcon=example.qinsor.Pelmiro\n");
  ExpectValidEntry();
  // ReadValue gives the raw Exec value, quotes included.
  EXPECT_EQ(autostart.ReadValue(), "\"/opt/pel miro/pelmiro\"");

  // An entry that already holds the value is not written again.
  struct stat before {};
  // An unchanged inode shows the second save did not put a new file in place of the old one, as
  // writing a fresh file and renaming it over would.
  ASSERT_EQ(stat(EntryPath().c_str(), &before), 0);
  store->Save();
  struct stat after {};
  ASSERT_EQ(stat(EntryPath().c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);

  // A fresh store with the same executable path finds that path in the entry and reads the flag as
  // on.
  auto again = MakeStore("/opt/pel miro/pelmiro");
  ASSERT_TRUE(again->Load());
  EXPECT_TRUE(again->Autostart);
}

TEST_F(AutostartTest, AMovedExecutableReadsFalseAndTheStaleEntryGoesAtTheNextSave) {
  auto store = MakeStore("/opt/a/pelmiro");
  store->Autostart = true;
  store->Save();

  // This store runs from another path, so the entry no longer holds it: Load reads false but
  // leaves the file, and only the Save with the flag off removes it.
  auto moved = MakeStore("/opt/b/pelmiro");
  ASSERT_TRUE(moved->Load());
  EXPECT_FALSE(moved->Autostart);
  EXPECT_TRUE(fs::exists(EntryPath()));
  moved->Save();
  EXPECT_FALSE(fs::exists(EntryPath()));
  moved->Save();  // nothing left to delete: no error
}

TEST_F(AutostartTest, ThePathIsLookedForAsAByteExactSubstring) {
  struct Case {
    std::string exec;
    bool found;
  };
  // Each Exec value is matched against the default path of MakeStore(): a longer path containing
  // it, extra arguments or missing quotes still match, while a change of case, a cut-off name or
  // an empty value do not.
  const std::vector<Case> cases = {
      {"\"/usr/local/opt/pelmiro/bin/pelmiro\"", true},
      {"\"/opt/pelmiro/bin/pelmiro\" --hidden", true},
      {"/opt/pelmiro/bin/pelmiro", true},
      {"\"/OPT/pelmiro/bin/pelmiro\"", false},
      {"\"/opt/pelmiro/bin/pelmir\"", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exec);
    fs::create_directories(fs::path(EntryPath()).parent_path());
    WriteFileBytes(EntryPath(), "[Desktop Entry]\nType=Application\nExec=" + c.exec + "\n");
    auto store = MakeStore();
    store->Load();
    EXPECT_EQ(store->Autostart, c.found);
  }
}

TEST_F(AutostartTest, AMissingOrForeignEntryReadsEmpty) {
  EXPECT_EQ(autostart.ReadValue(), "");
  fs::create_directories(fs::path(EntryPath()).parent_path());
  // The path sits under a section other than [Desktop Entry], and [Desktop Entry] itself is empty,
  // so no value is found although the path is in the file.
  WriteFileBytes(EntryPath(), std::string("[Other]\nExec=\"") + kExe + "\"\n[Desktop Entry]\n");
  EXPECT_EQ(autostart.ReadValue(), "");
  auto store = MakeStore();
  store->Load();
  EXPECT_FALSE(store->Autostart);
}

// Ours is small: an entry of more than 64 KiB is none of ours, is not read (however large it
// is) and reads as no value; the next save with autostart on puts ours in its place.
TEST_F(AutostartTest, AnEntryTooLargeToBeOursReadsEmptyAndIsReplaced) {
  const std::string ours =
      std::string("[Desktop Entry]\nType=Application\nExec=\"") + kExe + "\"\n";
  // 64 << 10 is 65536 bytes.
  constexpr std::size_t kLimit = std::size_t{64} << 10;
  fs::create_directories(fs::path(EntryPath()).parent_path());
  for (const std::size_t size : {kLimit, kLimit + 1}) {
    SCOPED_TRACE(size);
    // The padding with '#' makes the file exactly size bytes: at 65536 the entry is read and its
    // path found, at 65537 it reads as empty.
    WriteFileBytes(EntryPath(), ours + std::string(size - ours.size(), '#'));
    auto store = MakeStore();
    store->Load();
    EXPECT_EQ(store->Autostart, size == kLimit);
    store->Autostart = true;
    store->Save();
    auto again = MakeStore();
    again->Load();
    EXPECT_TRUE(again->Autostart);
    // A short entry shows the padded file was replaced by ours rather than edited.
    EXPECT_LT(Entry().size(), 200u);
  }
}

TEST_F(AutostartTest, NoPathCanChangeWhatTheSessionRuns) {
  // The path holds a quote, a dollar sign, a backslash, a percent sign, and a newline followed by
  // text shaped like another key.
  const std::string tricky = "/tmp/a\"b$c\\d%e\nX-Evil=1";
  autostart.WriteValue("\"" + tricky + "\"");
  const auto lines = Lines(Entry());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], R"(Exec="/tmp/a\\"b\\$c\\\\d%%e\nX-Evil=1")");

  // Each path holds a character that means something to the shell, to Exec quoting or to the key
  // file.
  const std::vector<std::string> paths = {
      tricky,         "/tmp/`id`/p",        "/tmp/$(id)/p",    "/tmp/tab\there", "/tmp/cr\rhere",
      "/tmp/100%%/p", "/tmp/back\\slash\\", "/tmp/sp ace/\\s", "/tmp/'single'",
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    auto store = MakeStore(path);
    store->Autostart = true;
    store->Save();
    EXPECT_EQ(Lines(Entry()).size(), 5u);
    ExpectValidEntry();
    // ReadValue undoes the escaping, giving the path back exactly, in quotes.
    EXPECT_EQ(autostart.ReadValue(), "\"" + path + "\"");
    auto again = MakeStore(path);
    again->Load();
    EXPECT_TRUE(again->Autostart);
  }
}

TEST_F(AutostartTest, AnUnwritableAutostartFolderStopsTheSave) {
  auto store = MakeStore();
  store->ReplaceEntries({"kept.example"}, {"pw"});
  store->Save();
  const std::string before = IniText();

  // A file where the autostart folder belongs: it can be neither created nor written.
  fs::create_directories(dir.Path() + "config");
  // An empty plain file at config/autostart leaves no way to make the folder.
  WriteFileBytes(dir.Path() + "config/autostart", "");
  store->Autostart = true;
  store->ReplaceEntries({"changed.example"}, {"other"});
  store->PrevIpAddr = 42;
  try {
    store->Save();
    FAIL() << "no error";
  } catch (const TPelmiroError& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to set data for 'MorPelmiro'");
  }
  // The ini text is unchanged after the throw, while the store keeps its new values in memory for
  // a later save.
  EXPECT_EQ(IniText(), before);
  EXPECT_TRUE(store->Autostart);
  EXPECT_EQ(store->Domains, std::vector<std::string>{"changed.example"});
  EXPECT_EQ(store->PrevIpAddr, 42);

  // With Autostart off nothing can fail at that step.
  store->Autostart = false;
  store->Save();
  // With the flag off, the pending changes now reach the ini.
  EXPECT_NE(IniText(), before);
}

TEST_F(AutostartTest, TheDefaultConfigHomeIsLookedUpAtEveryUse) {
  // The caller's value is kept so it can be restored at the end; getenv gives null when the
  // variable is unset.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  // Made before the variable is set, so EntryPath must read it at each call rather than at
  // construction.
  TXdgAutostart fromEnvironment;

  setenv("XDG_CONFIG_HOME", (dir.Path() + "xdg").c_str(), 1);
  EXPECT_EQ(fromEnvironment.EntryPath(), dir.Path() + "xdg/autostart/MorPelmiro.desktop");
  fromEnvironment.WriteValue("\"/x/pelmiro\"");
  EXPECT_TRUE(fs::exists(dir.Path() + "xdg/autostart/MorPelmiro.desktop"));

  // A relative value is ignored and HOME/.config is used instead.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(fromEnvironment.EntryPath(),
            std::string(std::getenv("HOME")) + "/.config/autostart/MorPelmiro.desktop");

  if (saved) {
    setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace pelmiro::test
