/*
 * Matches the machine's local addresses against substring patterns and reads those patterns from a
 * text file. ReadAddressPatterns produces the list that FindLocalAddress then checks each address
 * against.
 */
#include "monitor/AddressFinder.h"

#include <string_view>

#include "common/Errors.h"
#include "platform/FileIo.h"

namespace pelmiro {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kBlanks = " \t\r\v\f";

}  // namespace

std::string FindLocalAddress(TLocalAddresses& local, const std::vector<std::string>& patterns) {
  const std::vector<std::string> addresses = local.List();
  for (const std::string& address : addresses) {
    for (const std::string& pattern : patterns) {
      // An empty pattern is skipped because find of an empty string matches at position 0, so it
      // would pick the first address every time.
      if (!pattern.empty() && address.find(pattern) != std::string::npos) return address;
    }
  }
  return {};
}

std::vector<std::string> ReadAddressPatterns(const std::string& path) {
  const TFileRead file = ReadRegularFile(path, kMaxPatternsBytes);
  if (file.State == TFileRead::TState::TooLarge) {
    throw TPelmiroError("Unable to read " + path + ": the file is larger than " +
                        FileSizeText(kMaxPatternsBytes));
  }
  std::string_view text = file.Bytes;
  // Some editors begin a UTF-8 file with a byte-order mark.
  if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
  std::vector<std::string> patterns;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without '\n' has end == npos: substr takes the rest and the whole text is
    // dropped, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blanks around a pattern are never part of an address.
    const auto first = line.find_first_not_of(kBlanks);
    if (first == std::string_view::npos || line[first] == '#') continue;
    // A non-blank exists since first was found, so last >= first. For "  10.0.\r", first = 2 and
    // last = 6, giving "10.0."; kBlanks holds '\r', so CR LF endings are cut too.
    const auto last = line.find_last_not_of(kBlanks);
    patterns.emplace_back(line.substr(first, last - first + 1));
  }
  return patterns;
}

}  // namespace pelmiro
