#pragma once

#include <string>

namespace pelmiro {

// A form value as the service expects it: the bytes of "*#%<> []", those below 0x21 and those
// above 0x80 become "%" and two upper-case hexadecimal digits; every other byte ("&" and "="
// included) is kept as it is.
std::string EncodeFormValue(const std::string& value);

// The body of the update request: name=<encoded name>&pass=<digest>&action=update.
std::string BuildUpdateBody(const std::string& name, const std::string& password);

}  // namespace pelmiro
