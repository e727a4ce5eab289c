/*
 * Hashes the password's bytes with the system MD5 routines and writes the digest as lower-case
 * hexadecimal text.
 */
#include "update/Md5.h"

#include <md5.h>

#include <cstdint>

namespace pelmiro {

std::string PasswordDigest(const std::string& password) {
  MD5_CTX context;
  MD5Init(&context);
  MD5Update(&context, reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
  std::uint8_t digest[MD5_DIGEST_LENGTH];
  MD5Final(digest, &context);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(std::size_t{2} * MD5_DIGEST_LENGTH);
  for (const std::uint8_t byte : digest) {
    // High nibble first: byte 0x3A gives '3' then 'a', so the 16-byte digest becomes 32
    // characters.
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

}  // namespace pelmiro
