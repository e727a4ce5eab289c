#pragma once

#include <string>
#include <string_view>

namespace pelmiro {

// `text` with each byte for which `escape(byte)` holds written as "%" and two upper-case
// hexadecimal digits; every other byte is kept as it is.
template <typename TPredicate>
std::string PercentEscape(std::string_view text, TPredicate escape) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (escape(byte)) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace pelmiro
