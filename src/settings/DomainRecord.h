#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmiro {

// The 51-byte domain record of both settings files: three fields (name, scrambled password,
// scrambled key), each a length byte followed by 16 bytes whose first (length) bytes are the
// characters and the rest filler.
inline constexpr std::size_t kFieldChars = 16;
inline constexpr std::size_t kFieldSize = 1 + kFieldChars;
inline constexpr std::size_t kRecordSize = 3 * kFieldSize;

struct TDomainRecord {
  std::string Name;
  std::string Password;  // scrambled
  std::string Key;       // scrambled
};

// Each field cut to 16 characters; the filler is zero bytes.
std::string EncodeRecord(const TDomainRecord& record);

// Damaged records are read as far as they go: a field takes at most 16 characters and never more
// than the bytes hold; a field whose length byte lies beyond the bytes is empty.
TDomainRecord DecodeRecord(std::string_view bytes);

// Two digits a byte, high half first, upper-case digits.
std::string HexEncode(std::string_view bytes);
// Pairs of hexadecimal digits (either case) from the start, up to `maxBytes`; decoding stops at
// the first pair that is not two hexadecimal digits and ignores a lone last digit.
std::string HexDecode(std::string_view digits, std::size_t maxBytes);

// An integer value of the settings file: decimal digits with an optional minus sign, or
// hexadecimal digits (either case) behind "0x", "0X" or "$", at most 32 bits (hexadecimal ones
// taken as the signed integer of the same bits). Anything else gives nothing.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

}  // namespace pelmiro
