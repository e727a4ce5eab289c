// The service's reply, from outside, through the line splitter and the classifier. The lines
// must join back to the reply up to its first NUL with the breaks between them, equal a plain
// reference split, and each line must be classified as a plain reference search classifies it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzKit.h"
#include "update/ReplyLines.h"
#include "update/UpdateResult.h"

namespace pelmiro::fuzz {
namespace {

// Every break as LF, then cut at each LF; a break at the very end opens no further line.
std::vector<std::string> ReferenceSplit(std::string_view text) {
  std::string unified;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      unified += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      unified += text[i];
    }
  }
  std::vector<std::string> lines;
  std::string line;
  for (const char c : unified) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool Contains(std::string_view text, std::string_view key) {
  for (std::size_t at = 0; at + key.size() <= text.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < key.size() && same; ++i) same = text[at + i] == key[i];
    if (same) return true;
  }
  return false;
}

TUpdateResult ReferenceClassify(std::string_view line) {
  if (Contains(line, "ERROR DOMAIN PASSWORD")) return urBadPassword;
  if (Contains(line, "UPDATE OK")) return urOk;
  if (Contains(line, "ERROR TIMEOUT")) return urTooOften;
  if (Contains(line, "ERROR SAME IP")) return urSameIp;
  if (Contains(line, "ERROR TEMPORARY UNAVAILABLE")) return urUnavailable;
  return urUnknown;
}

// The lines and the breaks between them make up the text exactly.
void CheckRejoins(const std::vector<std::string>& lines, std::string_view text) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
               "line " + std::to_string(i) + " holds a break or NUL: " + Printable(line));
    FUZZ_CHECK(text.substr(at, line.size()) == line,
               "line " + std::to_string(i) + " is not in the reply at " + std::to_string(at));
    at += line.size();
    if (at == text.size()) {
      FUZZ_CHECK(i + 1 == lines.size(), "lines after the end of the reply");
      break;
    }
    FUZZ_CHECK(text[at] == '\r' || text[at] == '\n', "no break after line " + std::to_string(i));
    at += (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
  }
  FUZZ_CHECK(at == text.size(), "the lines end at " + std::to_string(at) + " of " +
                                    std::to_string(text.size()) + " bytes");
}

}  // namespace
}  // namespace pelmiro::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmiro;
  using namespace pelmiro::fuzz;

  const std::string reply(reinterpret_cast<const char*>(data), size);
  const std::string_view text = std::string_view(reply).substr(0, reply.find('\0'));

  const std::vector<std::string> lines = SplitReplyLines(reply);
  CheckRejoins(lines, text);
  FUZZ_CHECK(lines == ReferenceSplit(text),
             "differs from the reference split of " + Printable(text));

  for (const std::string& line : lines) {
    FUZZ_CHECK(ClassifyResponse(line) == ReferenceClassify(line),
               std::to_string(ClassifyResponse(line)) + " for " + Printable(line));
  }
  // The classifier takes any text, NUL and breaks included.
  FUZZ_CHECK(ClassifyResponse(reply) == ReferenceClassify(reply), Printable(reply));
  return 0;
}
