// The 51-byte domain record and its hexadecimal text, from outside: the input is taken both as
// the record's bytes and as the "Data" value's text. Every field holds at most 16 characters and
// the bytes that are there; records, hexadecimal text and scrambled passwords go round trip.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzKit.h"
#include "settings/DomainRecord.h"
#include "settings/SettingsHandler.h"

namespace pelmiro::fuzz {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Whole pairs of hexadecimal digits from the start, at most `maxBytes` of them.
std::string ReferenceHexDecode(std::string_view text, std::size_t maxBytes) {
  std::string bytes;
  for (std::size_t i = 0; i + 2 <= text.size() && bytes.size() < maxBytes; i += 2) {
    const int high = HexValue(text[i]);
    const int low = HexValue(text[i + 1]);
    if (high < 0 || low < 0) break;
    bytes += static_cast<char>(high << 4 | low);
  }
  return bytes;
}

void CheckDecoded(const TDomainRecord& record, std::string_view bytes) {
  const std::string* fields[] = {&record.Name, &record.Password, &record.Key};
  for (std::size_t i = 0; i < 3; ++i) {
    FUZZ_CHECK(fields[i]->size() <= kFieldChars, "field " + std::to_string(i));
    FUZZ_CHECK(
        *fields[i] == ReferenceField(bytes, i),
        "field " + std::to_string(i) + ": " + Printable(*fields[i]) + " from " + Printable(bytes));
  }
}

void CheckRecordBytes(std::string_view bytes) {
  const TDomainRecord record = DecodeRecord(bytes);
  CheckDecoded(record, bytes);

  const std::string encoded = EncodeRecord(record);
  FUZZ_CHECK(encoded.size() == kRecordSize, std::to_string(encoded.size()));
  const TDomainRecord again = DecodeRecord(encoded);
  FUZZ_CHECK(
      again.Name == record.Name && again.Password == record.Password && again.Key == record.Key,
      "record round trip: " + Printable(encoded));
}

// Longer fields than a record holds are cut to 16 characters, never spill into the next field.
void CheckEncodeCuts(std::string_view input) {
  const std::size_t third = input.size() / 3;
  const TDomainRecord record{std::string(input.substr(0, third)),
                             std::string(input.substr(third, third)),
                             std::string(input.substr(2 * third))};
  const std::string encoded = EncodeRecord(record);
  FUZZ_CHECK(encoded.size() == kRecordSize, std::to_string(encoded.size()));
  const TDomainRecord decoded = DecodeRecord(encoded);
  FUZZ_CHECK(decoded.Name == record.Name.substr(0, kFieldChars), Printable(decoded.Name));
  FUZZ_CHECK(decoded.Password == record.Password.substr(0, kFieldChars),
             Printable(decoded.Password));
  FUZZ_CHECK(decoded.Key == record.Key.substr(0, kFieldChars), Printable(decoded.Key));
}

void CheckHexText(std::string_view input) {
  // As bytes: two upper-case digits a byte, and back.
  const std::string hex = HexEncode(input);
  FUZZ_CHECK(hex.size() == 2 * input.size(), std::to_string(hex.size()));
  FUZZ_CHECK(std::all_of(hex.begin(), hex.end(),
                         [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }),
             Printable(hex));
  FUZZ_CHECK(HexDecode(hex, input.size()) == input, "hex round trip");
  FUZZ_CHECK(HexDecode(hex, kRecordSize) == input.substr(0, kRecordSize), "hex cut to a record");

  // As a "Data" value read from a file: no more than a record, the valid pairs from the start.
  const std::string bytes = HexDecode(input, kRecordSize);
  FUZZ_CHECK(bytes == ReferenceHexDecode(input, kRecordSize),
             Printable(bytes) + " from " + Printable(input));
  const TDomainRecord record = DecodeRecord(bytes);
  CheckDecoded(record, bytes);
}

// A password of up to 16 characters scrambled with a 16-character key comes back unchanged;
// the stored forms are as long as the password and 16 characters.
void CheckScramble(std::string_view input) {
  const TDomainRecord record = DecodeRecord(input);
  const std::string plain = record.Password;
  std::string key = record.Key;
  key.resize(kFieldChars, '\0');
  const std::string originalKey = key;

  std::string password = plain;
  TSettingsHandler::Scramble(password, key, false);
  FUZZ_CHECK(password.size() == plain.size() && key.size() == kFieldChars, "stored sizes");
  TSettingsHandler::Scramble(password, key, true);
  FUZZ_CHECK(password == plain, Printable(password) + " != " + Printable(plain));
  FUZZ_CHECK(key == originalKey.substr(0, plain.size()), "key back");

  // Any stored pair unscrambles to no more than both hold.
  std::string stored = record.Name;
  std::string storedKey = record.Key;
  TSettingsHandler::Scramble(stored, storedKey, true);
  FUZZ_CHECK(stored.size() == std::min(record.Name.size(), record.Key.size()), "unscrambled size");
}

}  // namespace
}  // namespace pelmiro::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmiro::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckRecordBytes(input);
  CheckEncodeCuts(input);
  CheckHexText(input);
  CheckScramble(input);
  return 0;
}
