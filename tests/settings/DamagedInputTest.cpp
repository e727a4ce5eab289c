#include <filesystem>

#include "SettingsTestKit.h"

namespace pelmiro::test {
namespace {

// Damaged files are read as far as they go: a field takes at most 16 characters and never more
// than the bytes hold, a password has no more characters than its key, and a legacy file gives
// no more records than it has bytes for. (A legacy file too short for its header is refused:
// see LegacyImportTest.)
class DamagedInputTest : public SettingsTest {};

struct Case {
  std::string what;
  bool legacy;        // pelmi.conf, else the Data value of pelmi.ini's one record section
  std::string input;  // the legacy file's bytes, or the Data line's value
  std::vector<std::string> domains;
  std::vector<std::string> passwords;
  std::int32_t prev = 0;  // legacy only
};

std::string Hex(const std::string& bytes) { return HexEncode(bytes); }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(DamagedInputTest, DamagedRecordsAreReadAsFarAsTheyGo) {
  const std::string record = RawRecord("name.example", "password");  // 12 and 8 characters
  std::string overlong = record;
  overlong[0] = static_cast<char>(200);  // a name length above 16: the filler is taken too
  const std::string cutName("name.example\0\0\0\0", 16);
  std::string allLong = RawRecord("abcdefghijklmnop", "0123456789ABCDEF");
  allLong[0] = allLong[17] = allLong[34] = static_cast<char>(0xFF);
  std::string nonHex = Hex(record);
  nonHex[10] = 'G';  // decoding stops at byte 5: length byte and four characters

  const std::vector<Case> cases = {
      {"whole record", false, Hex(record), {"name.example"}, {"password"}},
      {"lower-case digits", false, Lower(Hex(record)), {"name.example"}, {"password"}},
      {"empty Data", false, "", {""}, {""}},
      {"only a length byte", false, "0C", {""}, {""}},
      {"short: no key", false, Hex(record).substr(0, 40), {"name.example"}, {""}},
      {"short: key cut", false, Hex(record).substr(0, 82), {"name.example"}, {"passwo"}},
      {"odd length", false, Hex(record).substr(0, 81), {"name.example"}, {"passw"}},
      {"one digit too many", false, Hex(record) + "A", {"name.example"}, {"password"}},
      {"longer than a record", false, Hex(record) + "FFFF", {"name.example"}, {"password"}},
      {"not hexadecimal", false, nonHex, {"name"}, {""}},
      {"garbage", false, "zz-not-hex", {""}, {""}},
      {"length byte above 16", false, Hex(overlong), {cutName}, {"password"}},
      {"every length byte 255", false, Hex(allLong), {"abcdefghijklmnop"}, {"0123456789ABCDEF"}},

      {"legacy: header only", true, LegacyBytes(6, 1, 1, 2, ""), {}, {}, 6},
      {"legacy: N negative", true, LegacyBytes(7, 1, 1, -1, record), {}, {}, 7},
      {"legacy: fewer records than N",
       true,
       LegacyBytes(8, 1, 1, 3, record + record.substr(0, 20)),
       {"name.example", "name.example"},
       {"password", ""},
       8},
      {"legacy: N absurdly large",
       true,
       LegacyBytes(9, 1, 1, 0x7FFFFFFF, record + record),
       {"name.example", "name.example"},
       {"password", "password"},
       9},
      {"legacy: more records than N",
       true,
       LegacyBytes(10, 1, 1, 1, record + record),
       {"name.example"},
       {"password"},
       10},
      {"legacy: length bytes 255",
       true,
       LegacyBytes(11, 1, 1, 1, allLong),
       {"abcdefghijklmnop"},
       {"0123456789ABCDEF"},
       11},
      {"legacy: a record of one byte",
       true,
       LegacyBytes(12, 1, 1, 2, record + "\x0C"),
       {"name.example", ""},
       {"password", ""},
       12},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(IniPath());
    if (c.legacy) {
      WriteFileBytes(ConfPath(), c.input);
    } else {
      WriteFileBytes(IniPath(), "[Config]\n[Domain1]\nData=" + c.input + "\n");
    }
    auto store = MakeStore();
    ASSERT_TRUE(store->Load());
    EXPECT_EQ(store->Domains, c.domains);
    EXPECT_EQ(store->Passwords, c.passwords);
    if (c.legacy) {
      EXPECT_EQ(store->PrevIpAddr, c.prev);
      EXPECT_FALSE(std::filesystem::exists(ConfPath()));
    }
    // Whatever was read is saved and read back unchanged.
    store->Save();
    auto again = MakeStore();
    ASSERT_TRUE(again->Load());
    EXPECT_EQ(again->Domains, c.domains);
    EXPECT_EQ(again->Passwords, c.passwords);
  }
}

}  // namespace
}  // namespace pelmiro::test
