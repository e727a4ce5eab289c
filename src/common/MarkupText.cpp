#include "common/MarkupText.h"

#include "common/Texts.h"

namespace pelmiro {

std::string EscapeMarkupText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string AddressLineText(const std::string& text) {
  // Cut first: an escape is never split. One byte is one character in the system's code page.
  if (text.size() <= kAddressLineMaxChars) return EscapeMarkupText(text);
  return EscapeMarkupText(text.substr(0, kAddressLineMaxChars)) + text::kEllipsis;
}

}  // namespace pelmiro
