#pragma once

#include <string>
#include <vector>

#include "common/Errors.h"
#include "common/Reports.h"
#include "platform/Autostart.h"

namespace pelmiro::test {

// Writes every report down as one line, in the order made.
class TRecordingReports : public TReports {
 public:
  void Notify(const std::string& text, const std::string& title, int kind) override {
    Events.push_back("Notify(" + text + "|" + title + "|" + std::to_string(kind) + ")");
  }
  void ShowAddress(const std::string& text) override {
    Events.push_back("ShowAddress(" + text + ")");
  }
  void SetDomainStatus(int index, const std::string& markup) override {
    Events.push_back("SetDomainStatus(" + std::to_string(index) + "|" + markup + ")");
  }
  void UpdateAll() override { Events.emplace_back("UpdateAll()"); }

  std::vector<std::string> Events;
};

inline std::string NotifyEvent(const std::string& text, const std::string& title, int kind) {
  return "Notify(" + text + "|" + title + "|" + std::to_string(kind) + ")";
}
inline std::string AddressEvent(const std::string& text) { return "ShowAddress(" + text + ")"; }
inline std::string StatusEvent(int index, const std::string& markup) {
  return "SetDomainStatus(" + std::to_string(index) + "|" + markup + ")";
}

// The autostart value in memory; can be told to refuse writing. Every save of the settings
// writes or deletes it once, so it counts the saves as well.
class TMemoryAutostart : public TAutostart {
 public:
  std::string ReadValue() override { return Value; }
  void WriteValue(const std::string& value) override {
    ++Saves;
    if (RefuseWrites) throw TPelmiroError("Failed to set data for 'MorPelmiro'");
    Value = value;
  }
  void DeleteValue() noexcept override {
    ++Saves;
    Value.clear();
  }

  std::string Value;
  bool RefuseWrites = false;
  int Saves = 0;
};

}  // namespace pelmiro::test
