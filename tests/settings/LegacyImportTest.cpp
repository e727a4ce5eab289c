#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <filesystem>
#include <functional>

#include "SettingsTestKit.h"
#include "common/Errors.h"
#include "common/Texts.h"

namespace pelmiro::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LegacyImportTest : public SettingsTest {
 protected:
  std::unique_ptr<TSettingsHandler> MakeImportingStore() {
    auto store = MakeStore();
    store->ShowInfoBox = [this](const std::string& text, const std::string& caption) {
      boxes.push_back(caption + "|" + text);
    };
    return store;
  }
  // A header that promises as many records as there can be, then zero bytes up to `size`.
  void WriteSparseLegacyFile(std::size_t size) {
    WriteFileBytes(ConfPath(), LegacyBytes(5, 1, 1, INT32_MAX, ""));
    ASSERT_EQ(truncate(ConfPath().c_str(), static_cast<off_t>(size)), 0);
  }
  std::vector<std::string> boxes;
};

TEST_F(LegacyImportTest, TwoRecordsAreImportedAndTheLegacyFileDeleted) {
  // 10.1.2.3, first octet in the lowest byte.
  const std::int32_t prev = 0x0302010A;
  const std::string first = RawRecord("one.example", "secret-1", "KKKKKKKKKKKKKKKK");
  WriteFileBytes(ConfPath(), LegacyBytes(prev, 1, 0, 2, first + RawRecord("two.example", "")));

  auto store = MakeImportingStore();
  InitSettings(*store);

  EXPECT_THAT(boxes, ElementsAre(text::kLegacyBoxTitle + "|" + text::kLegacyImportNotice));
  EXPECT_FALSE(fs::exists(ConfPath()));
  EXPECT_THAT(store->Domains, ElementsAre("one.example", "two.example"));
  EXPECT_THAT(store->Passwords, ElementsAre("secret-1", ""));
  EXPECT_THAT(store->Keys, IsEmpty());

  const auto lines = Lines(IniText());
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "[Config]");
  EXPECT_EQ(lines[1], "PrevIpAddr=50462986");
  EXPECT_EQ(lines[2], "NotifyOnChange=1");
  EXPECT_EQ(lines[3], "ShowNotifiesInTray=0");
  EXPECT_EQ(lines[4], "ModemRouter=0");
  EXPECT_EQ(lines[5], "[Domain1]");
  EXPECT_EQ(lines[7], "[Domain2]");
  // Scrambled anew: the stored key is not the legacy one.
  EXPECT_NE(DataBytes(lines[6]).substr(35), first.substr(35));

  auto again = MakeStore();
  ASSERT_TRUE(again->Load());
  EXPECT_THAT(again->Domains, ElementsAre("one.example", "two.example"));
  EXPECT_THAT(again->Passwords, ElementsAre("secret-1", ""));
  EXPECT_EQ(again->PrevIpAddr, prev);
  EXPECT_TRUE(again->NotifyOnChange);
  EXPECT_FALSE(again->ShowNotifiesInTray);
}

TEST_F(LegacyImportTest, AFlagByteOfTwoIsTrue) {
  WriteFileBytes(ConfPath(), LegacyBytes(-1, 2, 2, 0, ""));
  auto store = MakeImportingStore();
  InitSettings(*store);
  EXPECT_TRUE(store->NotifyOnChange);
  EXPECT_TRUE(store->ShowNotifiesInTray);
  const auto lines = Lines(IniText());
  EXPECT_EQ(lines[2], "NotifyOnChange=1");
  EXPECT_EQ(lines[3], "ShowNotifiesInTray=1");
}

TEST_F(LegacyImportTest, NoRecordsStillShowsTheBoxAndWritesConfigAlone) {
  WriteFileBytes(ConfPath(), LegacyBytes(-1, 0, 1, 0, ""));
  auto store = MakeImportingStore();
  InitSettings(*store);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_THAT(store->Domains, IsEmpty());
  EXPECT_EQ(IniText(),
            "[Config]\nPrevIpAddr=-1\nNotifyOnChange=0\nShowNotifiesInTray=1\nModemRouter=0\n");
}

TEST_F(LegacyImportTest, TheLegacyFileWinsOverTheSettingsFile) {
  WriteFileBytes(IniPath(), "[Config]\nModemRouter=1\nPrevIpAddr=7\n[Domain1]\nData=" +
                                HexEncode(RawRecord("old.example", "old")) +
                                "\n[Domain2]\nData=\n[Extra]\nData=\n");
  WriteFileBytes(ConfPath(), LegacyBytes(9, 1, 1, 1, RawRecord("new.example", "new")));
  auto store = MakeImportingStore();
  InitSettings(*store);

  EXPECT_FALSE(store->ModemRouter);
  EXPECT_EQ(store->PrevIpAddr, 9);
  EXPECT_THAT(store->Domains, ElementsAre("new.example"));
  const auto lines = Lines(IniText());
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "ModemRouter=0");
  EXPECT_EQ(lines[2], "PrevIpAddr=9");
  EXPECT_EQ(lines[5], "[Domain1]");
}

TEST_F(LegacyImportTest, TheFileIsReadOnlyAfterTheBoxIsClosed) {
  WriteFileBytes(ConfPath(), LegacyBytes(1, 1, 1, 1, RawRecord("early.example", "x")));
  auto store = MakeStore();
  store->ShowInfoBox = [&](const std::string&, const std::string&) {
    EXPECT_FALSE(fs::exists(IniPath()));
    EXPECT_THAT(store->Domains, IsEmpty());
    // What the file holds once the user has closed the box is what counts.
    WriteFileBytes(ConfPath(), LegacyBytes(2, 1, 1, 1, RawRecord("late.example", "y")));
  };
  InitSettings(*store);
  EXPECT_THAT(store->Domains, ElementsAre("late.example"));
  EXPECT_EQ(store->PrevIpAddr, 2);
}

TEST_F(LegacyImportTest, WithoutABoxTheImportStillRuns) {
  WriteFileBytes(ConfPath(), LegacyBytes(3, 1, 1, 1, RawRecord("quiet.example", "q")));
  auto store = MakeStore();
  InitSettings(*store);
  EXPECT_THAT(store->Domains, ElementsAre("quiet.example"));
  EXPECT_FALSE(fs::exists(ConfPath()));
}

// A legacy file that cannot be read, or holds too little for its header, imports nothing: it
// is told, it stays, pelmi.ini stays as it is, and the store takes pelmi.ini, so that no later
// save writes empty settings over it.
TEST_F(LegacyImportTest, AFileThatCannotBeImportedIsToldAndKeptAndTheSettingsFileIsRead) {
  struct TCase {
    const char* Label;
    std::function<void()> Make;
    const char* Says;
  };
  const std::vector<TCase> cases = {
      // A pipe under the file's name cannot be read as a file, whoever runs the test.
      {"a pipe", [this] { ASSERT_EQ(mkfifo(ConfPath().c_str(), 0600), 0); }, "Not a regular file"},
      {"empty", [this] { WriteFileBytes(ConfPath(), ""); }, "too short"},
      {"3 bytes", [this] { WriteFileBytes(ConfPath(), std::string("\x01\x02\x03", 3)); },
       "too short"},
      {"a header cut short",
       [this] { WriteFileBytes(ConfPath(), LegacyBytes(5, 1, 1, 0, "").substr(0, 9)); },
       "too short"},
      {"larger than any earlier version wrote",
       [this] { WriteSparseLegacyFile(TSettingsHandler::kMaxLegacyBytes + 1); },
       "It is larger than 4 MiB"},
  };
  WriteFileBytes(IniPath(), "[Config]\nModemRouter=1\n[Domain1]\nData=" +
                                HexEncode(RawRecord("mine.example", "secret")) + "\n");
  const std::string ini = IniText();
  autostart.WriteValue(std::string("\"") + kExe + "\"");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    fs::remove(ConfPath());
    c.Make();
    boxes.clear();
    auto store = MakeImportingStore();
    try {
      InitSettings(*store);
      FAIL() << "no error";
    } catch (const TPelmiroError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(ConfPath()), std::string::npos) << what;
      EXPECT_NE(what.find(c.Says), std::string::npos) << what;
    }
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(fs::exists(ConfPath()));
    EXPECT_EQ(IniText(), ini);
    EXPECT_TRUE(fs::exists(EntryPath()));  // nothing saved
    EXPECT_TRUE(store->Autostart);
    EXPECT_THAT(store->Domains, ElementsAre("mine.example"));
    EXPECT_THAT(store->Passwords, ElementsAre("secret"));
    EXPECT_TRUE(store->ModemRouter);
  }
}

// The largest legacy file taken holds more records than anyone has, and the settings file they
// make is one the next start reads.
TEST_F(LegacyImportTest, AFileAtTheLimitIsImportedAndItsSettingsFileReadAgain) {
  WriteSparseLegacyFile(TSettingsHandler::kMaxLegacyBytes);
  // Every 51 bytes after the 10-byte header, the last record cut short as well.
  const std::size_t records =
      (TSettingsHandler::kMaxLegacyBytes - 10 + kRecordSize - 1) / kRecordSize;
  auto store = MakeImportingStore();
  InitSettings(*store);
  EXPECT_EQ(store->Domains.size(), records);
  EXPECT_FALSE(fs::exists(ConfPath()));
  auto next = MakeStore();
  InitSettings(*next);
  EXPECT_EQ(next->Domains.size(), records);
}

TEST_F(LegacyImportTest, ASettingsFileThatCannotBeWrittenKeepsTheLegacyFile) {
  fs::create_directory(IniPath());  // rename cannot replace a folder
  WriteFileBytes(ConfPath(), LegacyBytes(1, 1, 1, 0, ""));
  auto store = MakeImportingStore();
  try {
    InitSettings(*store);
    FAIL() << "no error";
  } catch (const TPelmiroError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + IniPath());
  }
  EXPECT_TRUE(fs::exists(ConfPath()));
}

}  // namespace
}  // namespace pelmiro::test
