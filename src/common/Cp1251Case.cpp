#include "common/Cp1251Case.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace pelmiro {
namespace {

// Capital → small letters outside the two runs of 32 (A-Z, А-Я).
constexpr std::pair<std::uint8_t, std::uint8_t> kOtherLetters[] = {
    {0x80, 0x90},  // Ђ ђ
    {0x81, 0x83},  // Ѓ ѓ
    {0x8A, 0x9A},  // Љ љ
    {0x8C, 0x9C},  // Њ њ
    {0x8D, 0x9D},  // Ќ ќ
    {0x8E, 0x9E},  // Ћ ћ
    {0x8F, 0x9F},  // Џ џ
    {0xA1, 0xA2},  // Ў ў
    {0xA3, 0xBC},  // Ј ј
    {0xA5, 0xB4},  // Ґ ґ
    {0xA8, 0xB8},  // Ё ё
    {0xAA, 0xBA},  // Є є
    {0xAF, 0xBF},  // Ї ї
    {0xB2, 0xB3},  // І і
    {0xBD, 0xBE},  // Ѕ ѕ
};

constexpr std::array<std::uint8_t, 256> MakeLowerTable() {
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b) table[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
  for (int b = 'A'; b <= 'Z'; ++b) table[static_cast<std::size_t>(b)] += 0x20;
  for (int b = 0xC0; b <= 0xDF; ++b) table[static_cast<std::size_t>(b)] += 0x20;
  for (const auto& [capital, small] : kOtherLetters) table[capital] = small;
  return table;
}

constexpr std::array<std::uint8_t, 256> kLower = MakeLowerTable();

}  // namespace

char Cp1251ToLower(char c) { return static_cast<char>(kLower[static_cast<std::uint8_t>(c)]); }

std::string Cp1251ToLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Cp1251ToLower(c);
  return lower;
}

bool Cp1251EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return Cp1251ToLower(x) == Cp1251ToLower(y); });
}

}  // namespace pelmiro
