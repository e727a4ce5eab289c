#include "update/Md5.h"

#include <openssl/evp.h>

#include "common/Errors.h"

namespace pelmiro {

std::string PasswordDigest(const std::string& password) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(password.data(), password.size(), digest, &length, EVP_md5(), nullptr) != 1 ||
      length != 16) {
    throw TPelmiroError("MD5 is not available");
  }
  static constexpr char Hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    text += Hex[digest[i] >> 4];
    text += Hex[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace pelmiro
