#pragma once

#include <string>

namespace pelmiro {

// The value that starts the program with the user's session ("MorPelmiro"): the executable's
// path in double quotes.
class TAutostart {
 public:
  virtual ~TAutostart() = default;
  // The value's text; empty when it is missing or cannot be read.
  virtual std::string ReadValue() = 0;
  // Throws TPelmiroError("Failed to set data for 'MorPelmiro'") when it cannot be written.
  virtual void WriteValue(const std::string& value) = 0;
  // Removes the value; a missing value or a refusal is ignored.
  virtual void DeleteValue() noexcept = 0;
};

// The value as the user's session on this platform keeps it.
TAutostart& SystemAutostart();

}  // namespace pelmiro
