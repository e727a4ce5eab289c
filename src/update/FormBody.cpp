/*
 * Builds the update request's form body from the name and the password's digest, each escaped by
 * EncodeFormValue.
 */
#include "update/FormBody.h"

#include <string_view>

#include "update/Md5.h"
#include "update/PercentEscape.h"

namespace pelmiro {

std::string EncodeFormValue(const std::string& value) {
  static constexpr std::string_view kEscaped = "*#%<> []";
  return PercentEscape(value, [](unsigned char byte) {
    // Byte 0x80 itself passes unescaped, while a space (0x20) becomes %20.
    return byte < 0x21 || byte > 0x80 ||
           kEscaped.find(static_cast<char>(byte)) != std::string_view::npos;
  });
}

std::string BuildUpdateBody(const std::string& name, const std::string& password) {
  return "name=" + EncodeFormValue(name) + "&pass=" + EncodeFormValue(PasswordDigest(password)) +
         "&action=update";
}

}  // namespace pelmiro
