/*
 * Tests the checks on a domain entry's name and password before an edit is accepted.
 * RefuseEntryEdit gives nothing when the edit is taken. Otherwise it gives a refusal with its
 * reason text, the box to point at and whether the editor stays. RefusalText can add a hint on how
 * to go on. EntryHasOwnPassword tells the placeholder pair apart from real entries.
 */
#include "common/EntryRefusal.h"

#include <gtest/gtest.h>

#include "common/Cp1251.h"
#include "common/Texts.h"

namespace pelmiro {
namespace {

// Cases are written in UTF-8 and turned into the code-page bytes the checks take; a literal with a
// character the page lacks would throw here.
std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

TEST(EntryRefusal, Table) {
  const std::optional<std::string> none;  // a character the code page lacks
  // Names already in use. The cases show that matching is on whole names and ignores case for
  // Latin and Cyrillic letters, Ё included, but keeps е and ё apart.
  const std::vector<std::string> others = {"myhome", W("Дача"), W("ёлка")};
  struct TCase {
    const char* Label;
    TEntryEdit Edit;
    const std::string* Reason;  // nothing: taken
    TEntryBox Box = TEntryBox::Name;
    bool KeepsEditor = false;
  };
  // The edit's third field decides an empty password: when set, it is refused as missing; when
  // clear, it is accepted and the old password stays.
  const TCase cases[] = {
      {"a name and a password", {"office", "pw", false}, nullptr},
      {"a name only: the old password stays", {"office", "", false}, nullptr},
      {"16 characters each", {"abcdefghijklmnop", "0123456789abcdef", true}, nullptr},
      {"Cyrillic", {W("дом"), W("пароль"), true}, nullptr},
      {"part of another name", {"myh", "", false}, nullptr},
      {"another name with one more letter", {"myhomes", "", false}, nullptr},
      {"е is not ё", {W("елка"), "", false}, nullptr},

      {"name outside the code page", {none, "pw", false}, &text::kNameRefusedCharacter},
      {"17-character name",
       {"abcdefghijklmnopq", "pw", false},
       &text::kNameRefusedTooLong,
       TEntryBox::Name,
       true},
      {"empty name", {"", "pw", false}, &text::kNameRefusedEmpty},
      {"blanks and control characters only", {" \t\x01 ", "pw", false}, &text::kNameRefusedEmpty},
      {"the placeholder", {text::DomainPlaceholder, "pw", true}, &text::kNameRefusedEmpty},
      {"space inside", {"my home", "pw", false}, &text::kNameRefusedSpace},
      {"equals sign", {"a=b", "pw", false}, &text::kNameRefusedEquals},
      {"another entry's name", {"myhome", "pw", false}, &text::kNameRefusedTaken},
      {"in capitals", {"MYHOME", "pw", false}, &text::kNameRefusedTaken},
      {"Cyrillic in other case", {W("дАЧА"), "pw", false}, &text::kNameRefusedTaken},
      {"Ё in capitals", {W("ЁЛКА"), "pw", false}, &text::kNameRefusedTaken},

      {"password outside the code page",
       {"office", none, false},
       &text::kPasswordBadCharacter,
       TEntryBox::Password,
       true},
      {"17-character password",
       {"office", "0123456789abcdefg", false},
       &text::kPasswordRefusedTooLong,
       TEntryBox::Password,
       true},
      {"no password for an entry without one",
       {"office", "", true},
       &text::kPasswordRefusedMissing,
       TEntryBox::Password,
       true},
      // The name first: a name refused goes with its own reason.
      {"a taken name without a password", {"myhome", "", true}, &text::kNameRefusedTaken},
      {"too long both",
       {"abcdefghijklmnopq", "0123456789abcdefg", false},
       &text::kNameRefusedTooLong,
       TEntryBox::Name,
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const std::optional<TEntryRefusal> refusal = RefuseEntryEdit(c.Edit, others);
    // A null reason means the edit must pass; otherwise the reason text, box and editor flag must
    // all match.
    if (!c.Reason) {
      EXPECT_FALSE(refusal.has_value());
      continue;
    }
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal->Reason, *c.Reason);
    EXPECT_EQ(refusal->Box, c.Box);
    EXPECT_EQ(refusal->KeepsEditor, c.KeepsEditor);
  }
}

// Only a name and a password that are both the placeholders count as having no password of their
// own; an empty password still counts as its own.
TEST(EntryRefusal, OnlyThePlaceholderPairHasNoPasswordOfItsOwn) {
  const struct {
    std::string Name;
    std::string Password;
    bool Own;
  } cases[] = {
      {text::DomainPlaceholder, text::PasswordPlaceholder, false},
      {text::DomainPlaceholder, "pw", true},
      {"myhome", text::PasswordPlaceholder, true},
      {"myhome", "pw", true},
      {"myhome", "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EntryHasOwnPassword(c.Name, c.Password), c.Own)
        << Cp1251ToUtf8(c.Name) << " / " << Cp1251ToUtf8(c.Password);
  }
}

TEST(EntryRefusal, NoOtherEntries) {
  // With no other entries no name can be taken.
  EXPECT_FALSE(RefuseEntryEdit({"myhome", "pw", true}, {}).has_value());
}

TEST(EntryRefusal, TextTellsHowToGoOnWhileTheEditorStays) {
  const TEntryRefusal name{&text::kNameRefusedTooLong, TEntryBox::Name, true};
  const TEntryRefusal password{&text::kPasswordRefusedMissing, TEntryBox::Password, true};
  // The second argument, not the refusal's own flag, decides the hint: without it the reason
  // stands alone, with it a newline and the box's fix-or-escape text follow.
  EXPECT_EQ(RefusalText(name, false), text::kNameRefusedTooLong);
  EXPECT_EQ(RefusalText(name, true),
            text::kNameRefusedTooLong + "\n" + text::kNameRefusedFixOrEscape);
  EXPECT_EQ(RefusalText(password, true),
            text::kPasswordRefusedMissing + "\n" + text::kPasswordRefusedFixOrEscape);
  EXPECT_EQ(Cp1251ToUtf8(text::kNameRefusedTooLong),
            "Имя домена не может быть длиннее 16 символов.");
  EXPECT_EQ(Cp1251ToUtf8(text::kPasswordRefusedTooLong),
            "Пароль не может быть длиннее 16 символов.");
  EXPECT_EQ(Cp1251ToUtf8(text::kPasswordRefusedMissing), "Введите пароль домена.");
}

}  // namespace
}  // namespace pelmiro
