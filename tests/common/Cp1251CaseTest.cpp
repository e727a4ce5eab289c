/*
 * Checks the code page 1251 case helpers against hand-written alphabets: the small letter each of
 * the 256 byte values lowers to, and case-blind comparison of strings. Literals are written in
 * UTF-8 and turned into code page bytes with W before use.
 */
#include "common/Cp1251Case.h"

#include <gtest/gtest.h>

#include <map>

#include "common/Cp1251.h"

namespace pelmiro {
namespace {

// Converts a UTF-8 literal into the code page's single bytes, so that the tables below can be
// written readably.
std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }

// Every capital of the code page beside its small letter, in the same order.
struct TAlphabet {
  const char* Label;
  const char* Capitals;
  const char* Smalls;
};
// Capitals and Smalls pair up position by position, so both strings of a row must convert to the
// same number of bytes.
const TAlphabet kAlphabets[] = {
    {"Latin", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz"},
    {"Russian", "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", "абвгдеёжзийклмнопрстуфхцчшщъыьэюя"},
    {"other Cyrillic", "ЂЃЄЅІЇЈЉЊЋЌЎЏҐ", "ђѓєѕіїјљњћќўџґ"},
};

TEST(Cp1251Case, EveryByteHasItsSmallLetterOrStaysAsItIs) {
  std::map<unsigned char, unsigned char> lower;
  for (const TAlphabet& a : kAlphabets) {
    SCOPED_TRACE(a.Label);
    const std::string capitals = W(a.Capitals);
    const std::string smalls = W(a.Smalls);
    ASSERT_EQ(capitals.size(), smalls.size());
    for (std::size_t i = 0; i < capitals.size(); ++i) {
      lower[static_cast<unsigned char>(capitals[i])] = static_cast<unsigned char>(smalls[i]);
    }
    EXPECT_EQ(Cp1251ToLower(capitals), smalls);
    EXPECT_EQ(Cp1251ToLower(smalls), smalls);
  }
  // 26 Latin, 33 Russian and 14 other Cyrillic capitals; a smaller count means two capitals
  // converted to the same byte.
  ASSERT_EQ(lower.size(), 26u + 33u + 14u);
  // Any byte that is not a listed capital, such as a digit or '@', must come back unchanged.
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const auto found = lower.find(byte);
    const unsigned char expected = found == lower.end() ? byte : found->second;
    EXPECT_EQ(static_cast<unsigned char>(Cp1251ToLower(static_cast<char>(byte))), expected)
        << "byte " << b;
  }
}

TEST(Cp1251Case, EqualIgnoringCase) {
  struct TCase {
    const char* A;
    const char* B;
    bool Equal;
  };
  const TCase cases[] = {
      {"", "", true},
      {"MyHome", "myhome", true},
      {"MYHOME", "myHome", true},
      {"myhome", "myhome1", false},
      {"myhome", "myhone", false},
      {"Дача", "дАЧА", true},
      {"Ёлка", "ёЛКА", true},
      {"ёлка", "елка", false},  // е and ё are two letters
      {"Їжак", "їЖАК", true},
      {"Ґанок", "ґанок", true},
      {"№1-µ", "№1-µ", true},
      {"a-1", "A_1", false},
      {"@", "`", false},  // one apart as A and a are, but no letters
      {"[", "{", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.A) + " / " + c.B);
    EXPECT_EQ(Cp1251EqualIgnoringCase(W(c.A), W(c.B)), c.Equal);
    // Swapped as well, so that the result cannot depend on which string comes first.
    EXPECT_EQ(Cp1251EqualIgnoringCase(W(c.B), W(c.A)), c.Equal);
  }
}

}  // namespace
}  // namespace pelmiro
