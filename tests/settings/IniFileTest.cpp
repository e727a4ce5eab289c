#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>
#include "ScratchDir.h"
#include "common/Errors.h"
#include "settings/IniFile.h"

namespace pelmiro::test {
namespace {

using ::testing::ElementsAre;

constexpr TIniFile::TLimits kLimits{1 << 20, 1000};

TEST(IniFileTest, NamesMatchWithoutCaseAndNewKeysGoToTheEndOfTheirSection) {
  TScratchDir dir;
  WriteFileBytes(dir.File("a.ini"),
                 "; top\r\n[config]\r\n  Mode = 1 \r\nOther=x\r\n\r\n[Next]\r\nk=v\r\n");
  TIniFile ini(dir.File("a.ini"), kLimits);
  EXPECT_EQ(ini.ReadString("CONFIG", "mode", "d"), "1");
  EXPECT_EQ(ini.ReadString("Config", "missing", "d"), "d");
  EXPECT_EQ(ini.ReadString("Nowhere", "k", "d"), "d");

  ini.WriteString("Config", "MODE", "2");
  ini.WriteString("Config", "Added", "3");
  ini.WriteString("New", "k", "4");
  EXPECT_EQ(ini.Text(), "; top\n[config]\nMode=2\nOther=x\nAdded=3\n\n[Next]\nk=v\n[New]\nk=4\n");
}

// Some editors put a UTF-8 byte-order mark first; it must not hide the first section.
TEST(IniFileTest, AByteOrderMarkIsSkipped) {
  TScratchDir dir;
  for (const std::string bom : {"\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF"}) {
    WriteFileBytes(dir.File("a.ini"), bom + "[Config]\r\nMode=1\r\n[Next]\r\n");
    TIniFile ini(dir.File("a.ini"), kLimits);
    EXPECT_THAT(ini.ReadSections(), ElementsAre("Config", "Next"));
    ini.WriteString("Config", "Mode", "2");
    EXPECT_EQ(ini.Text(), "[Config]\nMode=2\n[Next]\n");
  }
}

TEST(IniFileTest, SectionsKeepTheirOrderAndRepeats) {
  TScratchDir dir;
  WriteFileBytes(dir.File("a.ini"), "[B]\nx=1\n[a]\nx=2\n[b]\nx=3\n[C]\n");
  TIniFile ini(dir.File("a.ini"), kLimits);
  EXPECT_THAT(ini.ReadSections(), ElementsAre("B", "a", "b", "C"));
  EXPECT_EQ(ini.ReadString("b", "x", ""), "1");
  EXPECT_EQ(ini.ReadStringAt(2, "X"), "3");
  EXPECT_EQ(ini.ReadStringAt(3, "x"), std::nullopt);
  EXPECT_EQ(ini.ReadStringAt(9, "x"), std::nullopt);

  ini.EraseSectionsExcept({"b", "c"});
  EXPECT_EQ(ini.Text(), "[B]\nx=1\n[C]\n");
  ini.EraseSection("c");
  EXPECT_EQ(ini.Text(), "[B]\nx=1\n");
}

TEST(IniFileTest, PlaceSectionAfterMovesOrMakesASectionOnlyWhenNeeded) {
  TScratchDir dir;
  WriteFileBytes(dir.File("a.ini"), "[A]\nx=1\n[B]\n[C]\nx=3\n[D]\n");
  TIniFile ini(dir.File("a.ini"), kLimits);

  ini.PlaceSectionAfter("C", "A");  // somewhere after it already: stays
  EXPECT_EQ(ini.Text(), "[A]\nx=1\n[B]\n[C]\nx=3\n[D]\n");
  ini.PlaceSectionAfter("a", "c");  // before it: moves, keys and all, to just after it
  EXPECT_EQ(ini.Text(), "[B]\n[C]\nx=3\n[A]\nx=1\n[D]\n");
  ini.PlaceSectionAfter("New", "B");  // missing: made just after it
  ini.WriteString("new", "k", "v");
  EXPECT_EQ(ini.Text(), "[B]\n[New]\nk=v\n[C]\nx=3\n[A]\nx=1\n[D]\n");
  EXPECT_EQ(ini.ReadString("a", "x", ""), "1");
  EXPECT_EQ(ini.ReadString("D", "x", "none"), "none");

  ini.PlaceSectionAfter("B", "Nowhere");     // no anchor: an existing section stays
  ini.PlaceSectionAfter("Last", "Nowhere");  // and a missing one goes to the end
  EXPECT_THAT(ini.ReadSections(), ElementsAre("B", "New", "C", "A", "D", "Last"));

  // With repeats, the first section of the name ends up after the anchor.
  WriteFileBytes(dir.File("b.ini"), "[R]\nx=1\n[R]\nx=2\n[Anchor]\n");
  TIniFile repeats(dir.File("b.ini"), kLimits);
  repeats.PlaceSectionAfter("R", "Anchor");
  EXPECT_THAT(repeats.ReadSections(), ElementsAre("Anchor", "R", "R"));
  repeats.WriteString("R", "x", "3");
  repeats.EraseSectionsExcept({"Anchor", "R"});
  EXPECT_EQ(repeats.Text(), "[Anchor]\n[R]\nx=3\n");
}

TEST(IniFileTest, UpdateFileWritesTheWholeFileOrReportsThePath) {
  TScratchDir dir;
  TIniFile missing(dir.File("new.ini"), kLimits);
  EXPECT_TRUE(missing.ReadSections().empty());
  missing.WriteString("S", "k", "v");
  missing.UpdateFile();
  EXPECT_EQ(ReadFileBytes(dir.File("new.ini")), "[S]\nk=v\n");

  TIniFile nowhere(dir.File("no/such/folder.ini"), kLimits);
  nowhere.WriteString("S", "k", "v");
  try {
    nowhere.UpdateFile();
    FAIL() << "no error";
  } catch (const TPelmiroError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.File("no/such/folder.ini"));
  }
}

// A file at the limits is read; one byte or one section more is refused, naming the file and
// the limit, and nothing of it is taken.
TEST(IniFileTest, AFileBeyondItsLimitsIsRefused) {
  TScratchDir dir;
  const std::string path = dir.File("a.ini");
  const auto refusal = [&path](TIniFile::TLimits limits) -> std::string {
    try {
      TIniFile ini(path, limits);
      return "read, " + std::to_string(ini.ReadSections().size()) + " sections";
    } catch (const TPelmiroError& e) {
      return e.what();
    }
  };
  WriteFileBytes(path, "[A]\nk=v\n[B]\n[C]\n");  // 16 bytes
  EXPECT_EQ(refusal({16, 3}), "read, 3 sections");
  EXPECT_EQ(refusal({15, 3}), "Unable to read " + path + ": the file is larger than 15 bytes");
  EXPECT_EQ(refusal({16, 2}), "Unable to read " + path + ": the file holds more than 2 sections");

  // A file that says nothing of its size still cannot bring more than the limit.
  constexpr const char* kSizeless = "/proc/self/status";
  EXPECT_THROW(TIniFile(kSizeless, {64, 1000}), TPelmiroError);
  EXPECT_NO_THROW(TIniFile(kSizeless, {1 << 20, 1000}));
}

}  // namespace
}  // namespace pelmiro::test
