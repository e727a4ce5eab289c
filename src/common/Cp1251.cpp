/*
 * Converts text between UTF-8 and Windows-1251 through one table, kHigh, of the code points of the
 * bytes 0x80..0xFF; bytes below 0x80 are ASCII in both. Decoding code-page text is one lookup per
 * byte and cannot fail. Encoding runs each UTF-8 sequence through DecodeUtf8 and then
 * EncodeCodePoint, and it refuses the whole text at the first sequence that is malformed or has no
 * byte. Utf8ToCp1251 throws where TryUtf8ToCp1251 returns nothing.
 */
#include "common/Cp1251.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace pelmiro {
namespace {

// Unicode code points of the bytes 0x80..0xFF. 0x98 has no character in the code page;
// it maps to U+0098 so that every byte string survives a round trip.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// ASCII maps to itself and U+0410..U+044F maps by arithmetic, e.g. U+0430 gives 0xC0 + 0x20 =
// 0xE0; every other code point is a linear search of the table, where the index plus 0x80 is the
// byte.
std::optional<unsigned char> EncodeCodePoint(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<unsigned char>(0xC0 + (cp - 0x0410));
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == cp) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

// Decodes one UTF-8 sequence at `pos`; nothing for malformed input.
std::optional<char32_t> DecodeUtf8(std::string_view s, std::size_t& pos) {
  // Needs pos < s.size(), which the caller's loop keeps.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  int extra = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    cp = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  // Every continuation byte must lie inside the text, so a two-byte lead as the last byte is
  // refused.
  if (pos + static_cast<std::size_t>(extra) >= s.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms would smuggle ASCII (even NUL) past the check above.
  constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  // Indexed by the continuation count: C0 80 decodes to 0 with one continuation, which is below
  // 0x80, so it is refused.
  if (cp < kMinimum[extra] || cp > 0x10FFFF) return std::nullopt;
  pos += static_cast<std::size_t>(extra) + 1;
  return cp;
}

// Three bytes are enough because every value passed in is below 0x80 or a char16_t table entry;
// e.g. U+0410 gives 0xC0|0x10 = 0xD0, then 0x80|0x10 = 0x90.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::optional<std::string> TryUtf8ToCp1251(std::string_view utf8) {
  std::string out;
  // Each sequence gives one byte, so the output is never longer than the input.
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto cp = DecodeUtf8(utf8, pos);
    if (!cp) return std::nullopt;
    const auto byte = EncodeCodePoint(*cp);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
  auto out = TryUtf8ToCp1251(utf8);
  if (!out) throw std::invalid_argument("text has no Windows-1251 form");
  return *out;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  // Only a hint: a table entry of U+0800 or above takes three bytes.
  out.reserve(cp1251.size() * 2);
  for (char c : cp1251) {
    const auto b = static_cast<unsigned char>(c);
    AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kHigh[b - 0x80]});
  }
  return out;
}

}  // namespace pelmiro
