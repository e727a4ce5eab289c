#include "monitor/AddressFinder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "MonitorTestKit.h"

namespace pelmiro {
namespace {

using test::TScriptedAddresses;
using Strings = std::vector<std::string>;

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
      return std::string(tested.param.Name);
    });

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

TEST(PatternsFile, SkipsCommentsAndBlankLinesAndDropsCarriageReturns) {
  test::TScratchDir dir;
  test::WriteFileBytes(dir.File("pelmi.patterns"),
                       "# public addresses of the provider\r\n"
                       "85.12.\r\n"
                       "\r\n"
                       "\n"
                       "  \t\n"
                       "#10.\n"
                       "192.168.7. \n"
                       " #not a comment\n"
                       "10.0.0.5");  // the last line has no line end
  EXPECT_EQ(ReadAddressPatterns(dir.File("pelmi.patterns")),
            (Strings{"85.12.", "192.168.7. ", " #not a comment", "10.0.0.5"}));
}

TEST(PatternsFile, EmptyFileGivesNoPatterns) {
  test::TScratchDir dir;
  test::WriteFileBytes(dir.File("pelmi.patterns"), "");
  EXPECT_TRUE(ReadAddressPatterns(dir.File("pelmi.patterns")).empty());
}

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
