/*
 * Tests the settings store's pelmi.ini round trip: first-run defaults, how sections become
 * records, in-place key edits, integer parsing, record byte layout and key scrambling. Each test
 * builds a store on the fixture's scratch folder, then writes with Save or ReplaceEntries, reads
 * back with a fresh store's Load, and inspects the file through Lines, SectionLines and DataBytes.
 * A 51-byte record, 102 hex digits, holds a length byte and 16 bytes each for the name, the
 * scrambled password and the scrambled key.
 */
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "SettingsTestKit.h"
#include "common/Texts.h"

namespace pelmiro::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps only lines that start with '[', in file order, so a test can check section names and their
// order without the key lines.
std::vector<std::string> SectionLines(const std::string& text) {
  std::vector<std::string> names;
  for (const auto& line : Lines(text)) {
    if (!line.empty() && line.front() == '[') names.push_back(line);
  }
  return names;
}

class SettingsStoreTest : public SettingsTest {};

TEST_F(SettingsStoreTest, FirstRunWritesTheDefaultsAndRemovesAStaleAutostartEntry) {
  // An autostart entry is written first, so the test can check that InitSettings removes it when
  // the defaults leave Autostart off.
  autostart.WriteValue(std::string("\"") + kExe + "\"");
  auto store = MakeStore();
  InitSettings(*store);

  const auto lines = Lines(IniText());
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "[Config]");
  EXPECT_EQ(lines[1], "PrevIpAddr=-1");
  EXPECT_EQ(lines[2], "NotifyOnChange=1");
  EXPECT_EQ(lines[3], "ShowNotifiesInTray=1");
  EXPECT_EQ(lines[4], "ModemRouter=0");
  EXPECT_EQ(lines[5], "[Domain1]");
  EXPECT_TRUE(std::regex_match(lines[6], std::regex("Data=[0-9A-F]{102}"))) << lines[6];

  // Record layout as the checks below read it: byte 0 is the name length, the name sits at 1 to
  // 16, byte 17 is the password length with its bytes from 18, and byte 34 is the key length with
  // the key at 35 to 50.
  const std::string bytes = DataBytes(lines[6]);
  EXPECT_EQ(bytes[0], 13);
  EXPECT_EQ(bytes.substr(1, 13), text::DomainPlaceholder);
  EXPECT_EQ(bytes.substr(14, 3), std::string(3, '\0'));  // filler
  EXPECT_EQ(bytes[17], 6);
  EXPECT_EQ(bytes[34], 16);
  std::string password = bytes.substr(18, 6);
  std::string key = bytes.substr(35, 16);
  // Unscrambling with the stored key must give back the placeholder password, so the file holds
  // the password only in scrambled form.
  TSettingsHandler::Scramble(password, key, true);
  EXPECT_EQ(password, text::PasswordPlaceholder);

  struct stat info {};
  ASSERT_EQ(stat(IniPath().c_str(), &info), 0);
  // Only the owner may read or write the settings file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(EntryPath()));

  EXPECT_THAT(store->Domains, ElementsAre(text::DomainPlaceholder));
  EXPECT_FALSE(store->Autostart);
  EXPECT_THAT(store->Keys, IsEmpty());

  auto again = MakeStore();
  InitSettings(*again);
  EXPECT_THAT(again->Domains, ElementsAre(text::DomainPlaceholder));
  EXPECT_THAT(again->Passwords, ElementsAre(text::PasswordPlaceholder));
  EXPECT_TRUE(again->NotifyOnChange);
  EXPECT_TRUE(again->ShowNotifiesInTray);
  EXPECT_FALSE(again->ModemRouter);
  EXPECT_EQ(again->PrevIpAddr, -1);
  EXPECT_THAT(again->Keys, IsEmpty());
}

TEST_F(SettingsStoreTest, ConfigAloneGivesNoRecords) {
  // CRLF line ends are accepted; a Config section with no records gives empty lists, and keys it
  // lacks keep their defaults.
  WriteFileBytes(IniPath(), "[Config]\r\nPrevIpAddr=5\r\n");
  auto store = MakeStore();
  ASSERT_TRUE(store->Load());
  EXPECT_THAT(store->Domains, IsEmpty());
  EXPECT_THAT(store->Passwords, IsEmpty());
  EXPECT_EQ(store->PrevIpAddr, 5);
  EXPECT_TRUE(store->NotifyOnChange);
  EXPECT_TRUE(store->ShowNotifiesInTray);
  EXPECT_FALSE(store->ModemRouter);
}

TEST_F(SettingsStoreTest, EverySectionButTheFirstConfigIsARecordInFileOrder) {
  WriteFileBytes(IniPath(), "[Domain1]\nData=" + HexEncode(RawRecord("one", "p1")) +
                                "\n[config]\nModemRouter=1\n[Extra]\nData=" +
                                HexEncode(RawRecord("two", "p2")) + "\n[CONFIG]\n");
  auto store = MakeStore();
  ASSERT_TRUE(store->Load());
  // The section names are matched without regard to case: "[config]" is taken as Config, while the
  // second "[CONFIG]" becomes a third record with an empty name and password, having no Data key.
  EXPECT_THAT(store->Domains, ElementsAre("one", "two", ""));
  EXPECT_THAT(store->Passwords, ElementsAre("p1", "p2", ""));
  EXPECT_TRUE(store->ModemRouter);

  // Save renames the record sections Domain1 to Domain3 in order, and a fresh Load must still find
  // the same three records.
  store->Save();
  // A new record section follows the one before it; the first "Config" stays where it stands.
  EXPECT_THAT(SectionLines(IniText()),
              ElementsAre("[Domain1]", "[Domain2]", "[Domain3]", "[config]"));
  auto again = MakeStore();
  ASSERT_TRUE(again->Load());
  EXPECT_THAT(again->Domains, ElementsAre("one", "two", ""));
  EXPECT_THAT(again->Passwords, ElementsAre("p1", "p2", ""));
}

TEST_F(SettingsStoreTest, AHandEditedRecordOrderSettlesAtTheFirstSave) {
  const auto data = [](const std::string& name) {
    return "Data=" + HexEncode(RawRecord(name, "p" + name)) + "\n";
  };
  const struct {
    const char* Name;
    std::string Text;
    std::vector<std::string> Domains;   // as read, and as read after every save
    std::vector<std::string> Sections;  // after the first save and every later one
  } cases[] = {
      {"a gap filled by another section",
       "[Config]\n[Domain1]\n" + data("a") + "[Extra]\n" + data("b") + "[Domain3]\n" + data("c"),
       {"a", "b", "c"},
       {"[Config]", "[Domain1]", "[Domain2]", "[Domain3]"}},
      {"numbers out of order",
       "[Config]\n[Domain2]\n" + data("a") + "[Domain1]\n" + data("b"),
       {"a", "b"},
       {"[Config]", "[Domain1]", "[Domain2]"}},
      {"no first record section",
       "[Config]\n[Extra]\n" + data("a") + "[Domain2]\n" + data("b"),
       {"a", "b"},
       {"[Config]", "[Domain1]", "[Domain2]"}},
      {"a repeated section",
       "[Domain1]\n" + data("a") + "[Domain1]\n" + data("b") + "[Config]\n",
       {"a", "b"},
       {"[Domain1]", "[Domain2]", "[Config]"}},
      {"Config between records",
       "[Domain1]\n" + data("a") + "[Config]\n[Domain2]\n" + data("b"),
       {"a", "b"},
       {"[Domain1]", "[Config]", "[Domain2]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(IniPath(), c.Text);
    // Three load-and-save rounds show that the first save settles the layout and later saves leave
    // it as it is.
    for (int round = 0; round < 3; ++round) {
      auto store = MakeStore();
      ASSERT_TRUE(store->Load());
      EXPECT_EQ(store->Domains, c.Domains) << "load " << round;
      std::vector<std::string> passwords;
      for (const auto& name : c.Domains) passwords.push_back("p" + name);
      EXPECT_EQ(store->Passwords, passwords) << "load " << round;
      store->Save();
      EXPECT_EQ(SectionLines(IniText()), c.Sections) << "save " << round;
    }
  }
}

TEST_F(SettingsStoreTest, NoConfigSectionGivesTheDefaults) {
  WriteFileBytes(IniPath(), "[Domain7]\nData=" + HexEncode(RawRecord("x", "y")) + "\n");
  auto store = MakeStore();
  ASSERT_TRUE(store->Load());
  EXPECT_EQ(store->PrevIpAddr, 0x7F000001);
  EXPECT_TRUE(store->NotifyOnChange);
  EXPECT_TRUE(store->ShowNotifiesInTray);
  EXPECT_FALSE(store->ModemRouter);
  EXPECT_THAT(store->Domains, ElementsAre("x"));
}

TEST_F(SettingsStoreTest, AShorterListLeavesNoSectionBehind) {
  auto store = MakeStore();
  store->ReplaceEntries({"a", "b", "c"}, {"pa", "pb", "pc"});
  store->Save();
  EXPECT_THAT(SectionLines(IniText()),
              ElementsAre("[Config]", "[Domain1]", "[Domain2]", "[Domain3]"));
  // Saving a shorter list must drop the section for the third record rather than leave its old
  // data behind.
  store->ReplaceEntries({"a", "c"}, {"pa", "pc"});
  store->Save();
  EXPECT_THAT(SectionLines(IniText()), ElementsAre("[Config]", "[Domain1]", "[Domain2]"));

  auto again = MakeStore();
  ASSERT_TRUE(again->Load());
  EXPECT_THAT(again->Domains, ElementsAre("a", "c"));
  EXPECT_THAT(again->Passwords, ElementsAre("pa", "pc"));

  // An empty list leaves only the Config section.
  again->ReplaceEntries({}, {});
  again->Save();
  EXPECT_THAT(SectionLines(IniText()), ElementsAre("[Config]"));
}

TEST_F(SettingsStoreTest, EmptyPasswordKeepsASixteenCharacterKey) {
  auto store = MakeStore();
  store->ReplaceEntries({"empty.example"}, {""});
  store->Save();
  const std::string bytes = DataBytes(Lines(IniText()).back());
  // An empty password still gets a full 16-byte key: length byte 0 for the password, 16 for the
  // key.
  EXPECT_EQ(bytes[17], 0);
  EXPECT_EQ(bytes[34], 16);

  auto again = MakeStore();
  ASSERT_TRUE(again->Load());
  EXPECT_THAT(again->Domains, ElementsAre("empty.example"));
  EXPECT_THAT(again->Passwords, ElementsAre(""));
}

TEST_F(SettingsStoreTest, NamesAndPasswordsAreCutToSixteenCharacters) {
  auto store = MakeStore();
  store->ReplaceEntries({"abcdefghijklmnopqrstuvwxyz"}, {"0123456789ABCDEFGHIJ"});
  store->Save();
  auto again = MakeStore();
  ASSERT_TRUE(again->Load());
  // Only the first 16 characters of a name or password reach the file, because each field holds at
  // most 16 bytes.
  EXPECT_THAT(again->Domains, ElementsAre("abcdefghijklmnop"));
  EXPECT_THAT(again->Passwords, ElementsAre("0123456789ABCDEF"));
  // The store itself keeps what it was given.
  EXPECT_THAT(store->Domains, ElementsAre("abcdefghijklmnopqrstuvwxyz"));
}

TEST_F(SettingsStoreTest, EverySaveDrawsNewKeys) {
  // Even with a fixed seed, two saves in a row draw different keys, so the scrambled bytes differ
  // while the decoded entries stay the same.
  SeedRandom(12345);
  auto store = MakeStore();
  store->ReplaceEntries({"one.example", "two.example"}, {"sixteen-chars-pw", "another-password"});
  store->Save();
  const auto first = Lines(IniText());
  store->Save();
  const auto second = Lines(IniText());
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i : {6u, 8u}) {
    const std::string a = DataBytes(first[i]);
    const std::string b = DataBytes(second[i]);
    // The length byte and name, bytes 0 to 16, are stored plainly and so never change between
    // saves.
    EXPECT_EQ(a.substr(0, 17), b.substr(0, 17));    // the name
    EXPECT_NE(a.substr(18, 16), b.substr(18, 16));  // the scrambled password
    EXPECT_NE(a.substr(35, 16), b.substr(35, 16));  // the scrambled key
  }
  auto again = MakeStore();
  ASSERT_TRUE(again->Load());
  EXPECT_EQ(again->Domains, store->Domains);
  EXPECT_EQ(again->Passwords, store->Passwords);
}

TEST_F(SettingsStoreTest, ConfigValuesReadAsIntegers) {
  struct Case {
    std::string value;
    std::int32_t prev;  // as PrevIpAddr; 0x7F000001 is the default
    bool flag;          // as NotifyOnChange; true is the default
  };
  const std::int32_t def = 0x7F000001;
  // The parser accepts decimal, "0x" or "$" hex, and surrounding spaces. A leading '+', trailing
  // text, a bare prefix, a negative hex value or a value outside 32 bits gives the default.
  // "0xFFFFFFFF" is taken as the 32-bit pattern, so it reads as -1.
  const std::vector<Case> cases = {
      {"0x10", 16, true},        {"0X1f", 31, true},
      {"$10", 16, true},         {"$fF", 255, true},
      {"0", 0, false},           {"$0", 0, false},
      {"-5", -5, true},          {"  42 ", 42, true},
      {"0xFFFFFFFF", -1, true},  {"-2147483648", INT32_MIN, true},
      {"yes", def, true},        {"", def, true},
      {"12a", def, true},        {"-", def, true},
      {"0x", def, true},         {"$", def, true},
      {"+5", def, true},         {"-0x5", def, true},
      {"2147483648", def, true}, {"0x100000000", def, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("value '" + c.value + "'");
    // One text is written to both PrevIpAddr and NotifyOnChange, so each case checks the integer
    // and the flag reading together; the flag is true for any nonzero number.
    WriteFileBytes(IniPath(), "[Config]\nPrevIpAddr=" + c.value + "\nNotifyOnChange=" + c.value +
                                  "\nModemRouter=2\n");
    auto store = MakeStore();
    ASSERT_TRUE(store->Load());
    EXPECT_EQ(store->PrevIpAddr, c.prev);
    EXPECT_EQ(store->NotifyOnChange, c.flag);
    EXPECT_TRUE(store->ModemRouter);
  }
  // ModemRouter=2 reads as true and is written back as 1.
  auto store = MakeStore();
  ASSERT_TRUE(store->Load());
  store->Save();
  EXPECT_NE(IniText().find("ModemRouter=1\n"), std::string::npos);
}

TEST_F(SettingsStoreTest, PrevIpAddrIsWrittenAsSignedDecimal) {
  struct Case {
    unsigned char octets[4];
    std::string text;
  };
  // First octet in the lowest byte: 192.168.1.10 is 0x0A01A8C0; a last octet of 128 or more
  // makes the number negative.
  const std::vector<Case> cases = {{{192, 168, 1, 10}, "167880896"},
                                   {{10, 0, 0, 200}, "-939524086"},
                                   {{255, 255, 255, 255}, "-1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::uint32_t bits = c.octets[0] | c.octets[1] << 8 | c.octets[2] << 16 |
                               static_cast<std::uint32_t>(c.octets[3]) << 24;
    auto store = MakeStore();
    store->PrevIpAddr = static_cast<std::int32_t>(bits);
    store->Save();
    EXPECT_EQ(Lines(IniText())[1], "PrevIpAddr=" + c.text);
    auto again = MakeStore();
    ASSERT_TRUE(again->Load());
    EXPECT_EQ(again->PrevIpAddr, static_cast<std::int32_t>(bits));
  }
}

TEST_F(SettingsStoreTest, KeysAreChangedWhereTheyStand) {
  // The file has a comment line, a lowercase section and key, spaces around '=', a key of its own
  // and a blank line before the next section.
  WriteFileBytes(IniPath(),
                 "; kept\r\n[config]\r\nmodemrouter = 1\r\nOwn=mine\r\n\r\n[Domain1]\r\nData=" +
                     HexEncode(RawRecord("d", "p")) + "\r\n");
  auto store = MakeStore();
  ASSERT_TRUE(store->Load());
  store->ModemRouter = false;
  store->Save();
  const auto lines = Lines(IniText());
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "; kept");
  EXPECT_EQ(lines[1], "[config]");
  // The existing key keeps its spelling but loses the spaces, and the other keys and the comment
  // stay where they were.
  EXPECT_EQ(lines[2], "modemrouter=0");
  EXPECT_EQ(lines[3], "Own=mine");
  // Keys missing from the section are added after its last key and before the blank line;
  // 2130706433 is the default 0x7F000001.
  EXPECT_EQ(lines[4], "PrevIpAddr=2130706433");
  EXPECT_EQ(lines[5], "NotifyOnChange=1");
  EXPECT_EQ(lines[6], "ShowNotifiesInTray=1");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "[Domain1]");
}

TEST_F(SettingsStoreTest, SaveDoesNothingWhenTheListsDiffer) {
  auto store = MakeStore();
  {
    // The lists are set directly under the store's lock, bypassing ReplaceEntries, so they can
    // differ in length.
    std::lock_guard lock(store->Lock());
    store->Domains = {"a", "b"};
    store->Passwords = {"a"};
  }
  store->Save();
  EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

TEST_F(SettingsStoreTest, ReadEntryCopiesUnderTheLock) {
  auto store = MakeStore();
  store->ReplaceEntries({"a", "b"}, {"pa", "pb"});
  std::string name, password;
  ASSERT_TRUE(store->ReadEntry(1, name, password));
  EXPECT_EQ(name, "b");
  EXPECT_EQ(password, "pb");
  // An index past the end returns false.
  EXPECT_FALSE(store->ReadEntry(2, name, password));
}

TEST_F(SettingsStoreTest, KeysAreSixteenCodesFrom32To99) {
  SeedRandom(1);
  auto store = MakeStore();
  std::vector<bool> seen(128, false);
  // 200 keys give 3200 characters, which is enough to expect every one of the 68 codes from 32 to
  // 99 at least once.
  for (int i = 0; i < 200; ++i) {
    const std::string key = store->GenerateKey();
    ASSERT_EQ(key.size(), 16u);
    for (char c : key) {
      ASSERT_GE(c, 32);
      ASSERT_LE(c, 99);
      seen[static_cast<std::size_t>(c)] = true;
    }
  }
  for (int c = 32; c <= 99; ++c) EXPECT_TRUE(seen[static_cast<std::size_t>(c)]) << c;

  // The same seed gives the same key, so GenerateKey draws only from the generator that SeedRandom
  // sets.
  SeedRandom(77);
  const std::string a = store->GenerateKey();
  SeedRandom(77);
  EXPECT_EQ(store->GenerateKey(), a);
}

TEST(ScrambleTest, EveryByteValueOfPasswordAndKeyRoundTrips) {
  // All 65536 pairs of start bytes are tried. Scrambling and then unscrambling must restore the
  // password, and the key must stay 16 bytes long.
  for (int p = 0; p < 256; ++p) {
    for (int k = 0; k < 256; ++k) {
      // Each position sees a different pair, so every position is covered too.
      std::string password, key;
      for (int i = 0; i < 16; ++i) {
        password += static_cast<char>((p + i) & 0xFF);
        key += static_cast<char>((k + 7 * i) & 0xFF);
      }
      const std::string plain = password;
      TSettingsHandler::Scramble(password, key, false);
      ASSERT_EQ(password.size(), 16u);
      ASSERT_EQ(key.size(), 16u);
      TSettingsHandler::Scramble(password, key, true);
      ASSERT_EQ(password, plain) << p << " " << k;
    }
  }
  std::string empty, key = "0123456789abcdef";
  // An empty password stays empty both ways, and the key still comes out 16 bytes long.
  TSettingsHandler::Scramble(empty, key, false);
  EXPECT_EQ(empty, "");
  EXPECT_EQ(key.size(), 16u);
  TSettingsHandler::Scramble(empty, key, true);
  EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace pelmiro::test
