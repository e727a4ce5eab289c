/*
 * Splits a reply into lines in one pass that stops at the first NUL.
 */
#include "update/ReplyLines.h"

#include <algorithm>

namespace pelmiro {

std::vector<std::string> SplitReplyLines(const std::string& reply) {
  const std::size_t end = std::min(reply.find('\0'), reply.size());
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const char c = reply[i];
    if (c != '\r' && c != '\n') continue;
    lines.push_back(reply.substr(start, i - start));
    // For "a\r\nb" the CR pushes "a" and skips the LF, so the pair opens no empty line; the tail
    // then adds "b".
    if (c == '\r' && i + 1 < end && reply[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < end) lines.push_back(reply.substr(start, end - start));
  return lines;
}

}  // namespace pelmiro
