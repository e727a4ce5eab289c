#pragma once

#include <string>
#include <string_view>

// Letter case of Windows-1251 text, as the code page itself maps it: the Latin letters, the
// Russian ones with Ё, and the other Cyrillic letters the code page holds (Ђ Ѓ Є Ѕ І Ї Ј Љ Њ Ћ Ќ
// Ў Џ Ґ). Every other byte is its own lower case.
namespace pelmiro {

char Cp1251ToLower(char c);
std::string Cp1251ToLower(std::string_view text);
bool Cp1251EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace pelmiro
