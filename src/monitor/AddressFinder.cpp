#include "monitor/AddressFinder.h"

#include <string_view>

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
      if (!pattern.empty() && address.find(pattern) != std::string::npos) return address;
    }
  }
  return {};
}

std::vector<std::string> ReadAddressPatterns(const std::string& path) {
  std::string text = ReadRegularFile(path).value_or("");
  // Some editors begin a UTF-8 file with a byte-order mark.
  if (text.starts_with(kUtf8ByteOrderMark)) text.erase(0, kUtf8ByteOrderMark.size());
  std::vector<std::string> patterns;
  for (const std::string& line : SplitFileLines(text)) {
    // Blanks around a pattern are never part of an address.
    const auto first = line.find_first_not_of(kBlanks);
    if (first == std::string::npos || line[first] == '#') continue;
    const auto last = line.find_last_not_of(kBlanks);
    patterns.push_back(line.substr(first, last - first + 1));
  }
  return patterns;
}

}  // namespace pelmiro
