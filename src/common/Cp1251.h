#pragma once

#include <optional>
#include <string>
#include <string_view>

// The system's texts are Windows-1251 bytes; the desktop and our source files speak UTF-8.
// These are the only conversions between the two.
namespace pelmiro {

// UTF-8 to Windows-1251. Returns nothing when a character has no Windows-1251 byte
// (or the input is not valid UTF-8): such text is refused, never silently replaced.
std::optional<std::string> TryUtf8ToCp1251(std::string_view utf8);

// For texts known to be representable (our own literals). Throws std::invalid_argument otherwise.
std::string Utf8ToCp1251(std::string_view utf8);

// Windows-1251 to UTF-8; every byte has a character.
std::string Cp1251ToUtf8(std::string_view cp1251);

}  // namespace pelmiro
