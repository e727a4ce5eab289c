#pragma once

#include <string>

namespace pelmiro {

// The icon of a notice.
enum NoticeKind : int { nkInformation = 1, nkWarning = 2, nkError = 3 };

// How the core tells the user things. The main window implements it; tests record it.
// Every call happens on the main thread: other threads hand their calls over through
// TMainThread. Texts are Windows-1251 bytes; markup is the status subset.
class TReports {
 public:
  virtual ~TReports() = default;
  virtual void Notify(const std::string& text, const std::string& title, int kind) = 0;
  virtual void ShowAddress(const std::string& text) = 0;
  virtual void SetDomainStatus(int index, const std::string& markup) = 0;
};

}  // namespace pelmiro
