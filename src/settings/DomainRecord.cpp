/*
 * Converts domain records to and from their fixed 51-byte layout and bytes to and from hexadecimal
 * text, and parses the settings file's integer values. EncodeRecord and DecodeRecord step through
 * the three fields at fixed 17-byte offsets, so a field's place never depends on the lengths
 * before it. HexDecode and ParseIniInteger share HexValue, whose -1 marks any character that is
 * not a hexadecimal digit: HexDecode then stops early, ParseIniInteger gives nothing.
 */
#include "settings/DomainRecord.h"

#include <algorithm>

namespace pelmiro {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string EncodeRecord(const TDomainRecord& record) {
  std::string bytes(kRecordSize, '\0');
  std::size_t offset = 0;
  for (const std::string* field : {&record.Name, &record.Password, &record.Key}) {
    const std::size_t length = std::min(field->size(), kFieldChars);
    // The length is at most 16, so the cast to char never wraps.
    bytes[offset] = static_cast<char>(length);
    field->copy(bytes.data() + offset + 1, length);
    offset += kFieldSize;
  }
  return bytes;
}

TDomainRecord DecodeRecord(std::string_view bytes) {
  TDomainRecord record;
  std::size_t offset = 0;
  for (std::string* field : {&record.Name, &record.Password, &record.Key}) {
    if (offset < bytes.size()) {
      const std::size_t stated = static_cast<unsigned char>(bytes[offset]);
      // For example, 20 bytes whose first length byte says 30 give min(30, 16, 19) = 16
      // characters; offset < size keeps the subtraction from underflowing.
      const std::size_t length = std::min({stated, kFieldChars, bytes.size() - offset - 1});
      field->assign(bytes.substr(offset + 1, length));
    }
    // The offset advances even past a missing field, so every later field is missing too.
    offset += kFieldSize;
  }
  return record;
}

std::string HexEncode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string digits;
  digits.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    digits += kDigits[b >> 4];
    digits += kDigits[b & 0x0F];
  }
  return digits;
}

std::string HexDecode(std::string_view digits, std::size_t maxBytes) {
  std::string bytes;
  bytes.reserve(std::min(maxBytes, digits.size() / 2));
  for (std::size_t i = 0; i + 1 < digits.size() && bytes.size() < maxBytes; i += 2) {
    const int high = HexValue(digits[i]);
    const int low = HexValue(digits[i + 1]);
    if (high < 0 || low < 0) break;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
  const std::size_t prefix = (text.starts_with("0x") || text.starts_with("0X")) ? 2
                             : text.starts_with("$")                            ? 1
                                                                                : 0;
  if (prefix > 0) {
    const std::string_view hex = text.substr(prefix);
    if (hex.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : hex) {
      const int digit = HexValue(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
      // Checked after each digit, so nine digits never fit; "FFFFFFFF" passes and comes out as -1.
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }

  const bool negative = text.starts_with("-");
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty()) return std::nullopt;
  // The negative limit is one larger so that "-2147483648" parses; its negation fits before the
  // cast.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace pelmiro
