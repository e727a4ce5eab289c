/*
 * Turns each TReports call into one text line in Events, in the order the calls come. The free
 * functions build the very same lines, so a test can compare the recorded Events with the expected
 * ones by plain string equality. Nothing is cleared between calls; callers clear Events
 * themselves.
 */
#pragma once

#include <string>
#include <vector>

#include "MemoryAutostart.h"
#include "common/Errors.h"
#include "common/Reports.h"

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

  std::vector<std::string> Events;
};

// Must build exactly the text Notify writes above; changing one format without the other would
// make every comparison fail.
inline std::string NotifyEvent(const std::string& text, const std::string& title, int kind) {
  return "Notify(" + text + "|" + title + "|" + std::to_string(kind) + ")";
}
inline std::string AddressEvent(const std::string& text) { return "ShowAddress(" + text + ")"; }
inline std::string StatusEvent(int index, const std::string& markup) {
  return "SetDomainStatus(" + std::to_string(index) + "|" + markup + ")";
}

}  // namespace pelmiro::test
