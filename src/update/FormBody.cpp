#include "update/FormBody.h"

#include <string_view>

#include "update/Md5.h"

namespace pelmiro {

std::string EncodeFormValue(const std::string& value) {
  static constexpr std::string_view Escaped = "*#%<> []";
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x80 || Escaped.find(c) != std::string_view::npos) {
      out += '%';
      out += Hex[byte >> 4];
      out += Hex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::string BuildUpdateBody(const std::string& name, const std::string& password) {
  return "name=" + EncodeFormValue(name) + "&pass=" + EncodeFormValue(PasswordDigest(password)) +
         "&action=update";
}

}  // namespace pelmiro
