#pragma once

#include <string>

#include "common/Errors.h"
#include "platform/Autostart.h"

namespace pelmiro::test {

// The autostart value in memory, so that settings are saved without touching the desktop's
// autostart folder. It can be told to refuse writing, and since every save of the settings
// writes or deletes it once, it counts the saves as well.
class TMemoryAutostart : public TAutostart {
 public:
  std::string ReadValue() override { return Value; }
  void WriteValue(const std::string& value) override {
    ++Saves;
    if (Refuse) throw TPelmiroError("Failed to set data for 'MorPelmiro'");
    Value = value;
  }
  void DeleteValue() noexcept override {
    ++Saves;
    Value.clear();
  }

  std::string Value;
  bool Refuse = false;
  int Saves = 0;
};

}  // namespace pelmiro::test
