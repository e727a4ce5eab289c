#pragma once

#include <string>

namespace pelmiro {

// MD5 of the password's bytes (Windows-1251, as the settings store holds them) as 32 lower-case
// hexadecimal digits. The empty password gives the digest of zero bytes.
std::string PasswordDigest(const std::string& password);

}  // namespace pelmiro
