/*
 * Tests how FindLocalAddress picks an address from a scripted listing, how ReadAddressPatterns
 * turns a patterns file into patterns, and what the system listing returns. A parameterized table
 * drives the search cases, each run with a fresh TScriptedAddresses filled by Set. The file tests
 * write bytes into a new scratch directory and compare the returned list, including the size limit
 * and its exact error text. One test joins the two, feeding read patterns straight to the search.
 */
#include "monitor/AddressFinder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "MonitorTestKit.h"

namespace pelmiro {
namespace {

using test::TScriptedAddresses;
using Strings = std::vector<std::string>;

// One search case; PrintTo prints only the name, so failure output names the row instead of
// dumping its vectors.
struct TSearchCase {
  const char* Name;
  Strings Addresses;
  Strings Patterns;
  std::string Expected;

  friend void PrintTo(const TSearchCase& c, std::ostream* out) { *out << c.Name; }
};

class AddressSearch : public testing::TestWithParam<TSearchCase> {};

TEST_P(AddressSearch, FindsTheFirstAddressHoldingAnyPattern) {
  TScriptedAddresses local;
  local.Set(GetParam().Addresses);
  EXPECT_EQ(FindLocalAddress(local, GetParam().Patterns), GetParam().Expected);
}

// Taken together the rows pin the rule: addresses are tried in listing order and the first one
// holding any non-empty pattern as a case-sensitive substring wins; no match gives an empty
// string.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressSearch,
    testing::Values(
        TSearchCase{"NoPatterns", {"10.0.0.5", "192.168.1.2"}, {}, ""},
        TSearchCase{"NoAddresses", {}, {"10."}, ""},
        TSearchCase{"EmptyPatternMatchesNothing", {"10.0.0.5"}, {""}, ""},
        TSearchCase{
            "EmptyPatternIsSkipped", {"10.0.0.5", "192.168.1.2"}, {"", "168"}, "192.168.1.2"},
        TSearchCase{"PatternLongerThanEveryAddress", {"10.0.0.5"}, {"10.0.0.5.10.0.0.5"}, ""},
        TSearchCase{"WholeAddress", {"10.0.0.5"}, {"10.0.0.5"}, "10.0.0.5"},
        TSearchCase{"Substring", {"192.168.1.2", "85.12.3.4"}, {"85.12."}, "85.12.3.4"},
        TSearchCase{"FirstAddressWinsOverFirstPattern",
                    {"192.168.1.2", "10.0.0.5"},
                    {"10.", "192."},
                    "192.168.1.2"},
        TSearchCase{"FirstAddressWinsWithOnePatternMatchingBoth",
                    {"10.0.0.5", "10.0.0.6"},
                    {"10.0"},
                    "10.0.0.5"},
        TSearchCase{"CaseSensitive", {"Gateway-A"}, {"gateway"}, ""},
        TSearchCase{"SameCase", {"Gateway-A"}, {"Gate"}, "Gateway-A"}),
    [](const testing::TestParamInfo<TSearchCase>& tested) {
      // Each row's name becomes its test name, so the names must stay unique and made of letters
      // and digits.
      return std::string(tested.param.Name);
    });

// A failing listing is not turned into an empty result; its TPelmiroError reaches the caller.
TEST(AddressSearchFailure, AListingThatFailsIsPassedOn) {
  TScriptedAddresses local;
  local.Fail();
  EXPECT_THROW(FindLocalAddress(local, {"10."}), TPelmiroError);
}

TEST(PatternsFile, MissingFileGivesNoPatterns) {
  test::TScratchDir dir;
  EXPECT_TRUE(ReadAddressPatterns(dir.File("pelmi.patterns")).empty());
}

TEST(PatternsFile, FolderInsteadOfAFileGivesNoPatterns) {
  test::TScratchDir dir;
  std::filesystem::create_directory(dir.File("pelmi.patterns"));
  EXPECT_TRUE(ReadAddressPatterns(dir.File("pelmi.patterns")).empty());
}

// Per the rows: a leading byte-order mark, CR before LF, blanks and tabs at both ends, blank lines
// and lines whose first non-blank is "#" are dropped; blanks inside a pattern stay.
TEST(PatternsFile, APatternReadsTheSameFromEveryEditor) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* Name;
    std::string Bytes;
    Strings Patterns;
  } cases[] = {
      {"plain", "85.12.\n10.0.0.5\n", {"85.12.", "10.0.0.5"}},
      {"no line end at the end", "85.12.\n10.0.0.5", {"85.12.", "10.0.0.5"}},
      {"CR LF", "85.12.\r\n10.0.0.5\r\n", {"85.12.", "10.0.0.5"}},
      {"byte-order mark", bom + "85.12.\r\n10.0.0.5\r\n", {"85.12.", "10.0.0.5"}},
      {"byte-order mark before a comment", bom + "# mine\n85.12.\n", {"85.12."}},
      {"byte-order mark alone", bom, {}},
      {"blanks around",
       "  85.12.\t\n\t10.0.0.5 \r\n 192.168. \t \r\n",
       {"85.12.", "10.0.0.5", "192.168."}},
      {"blank lines", "\n\r\n  \t\n85.12.\n\r\n\n", {"85.12."}},
      {"comments, indented too", "# provider\r\n  # old: 10.\n\t#x\n85.12.\n", {"85.12."}},
      {"a blank inside stays", "85.12. 3\n", {"85.12. 3"}},
  };
  for (const auto& c : cases) {
    test::TScratchDir dir;
    test::WriteFileBytes(dir.File("pelmi.patterns"), c.Bytes);
    EXPECT_EQ(ReadAddressPatterns(dir.File("pelmi.patterns")), c.Patterns) << c.Name;
  }
}

TEST(PatternsFile, ATrimmedPatternFindsTheAddress) {
  test::TScratchDir dir;
  test::WriteFileBytes(dir.File("pelmi.patterns"), "\xEF\xBB\xBF 85.140. \r\n");
  TScriptedAddresses local;
  local.Set({"192.168.1.2", "85.140.7.9"});
  EXPECT_EQ(FindLocalAddress(local, ReadAddressPatterns(dir.File("pelmi.patterns"))), "85.140.7.9");
}

TEST(PatternsFile, EmptyFileGivesNoPatterns) {
  test::TScratchDir dir;
  test::WriteFileBytes(dir.File("pelmi.patterns"), "");
  EXPECT_TRUE(ReadAddressPatterns(dir.File("pelmi.patterns")).empty());
}

// A patterns file far larger than anyone writes is not read, and says why; one at the limit is.
TEST(PatternsFile, AFileBeyondTheLimitIsRefused) {
  test::TScratchDir dir;
  const std::string path = dir.File("pelmi.patterns");
  const std::string line = "85.\n";
  std::string atLimit;
  while (atLimit.size() < kMaxPatternsBytes) atLimit += line;
  // The line is four bytes, so the loop stops exactly at the limit only when the limit is a
  // multiple of four; this guards that, and the file then yields limit / 4 patterns.
  ASSERT_EQ(atLimit.size(), kMaxPatternsBytes);
  test::WriteFileBytes(path, atLimit);
  EXPECT_EQ(ReadAddressPatterns(path).size(), kMaxPatternsBytes / line.size());

  // One byte over must throw, naming the path in the message; FAIL runs only if nothing was
  // thrown.
  test::WriteFileBytes(path, atLimit + "1");
  try {
    ReadAddressPatterns(path);
    FAIL() << "read";
  } catch (const TPelmiroError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to read " + path + ": the file is larger than 64 KiB");
  }
}

// Each listed address must parse as IPv4 with inet_pton and not start with "127."; an empty
// listing passes.
TEST(SystemAddresses, AreDottedQuadsWithoutTheLoopback) {
  // What the machine has is not known here; what it lists must have the promised form.
  for (const std::string& address : SystemLocalAddresses().List()) {
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
    EXPECT_NE(address.rfind("127.", 0), 0u) << address;
  }
}

}  // namespace
}  // namespace pelmiro
