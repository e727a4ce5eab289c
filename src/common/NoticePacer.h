#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace pelmiro {

// One notice: its text and title (Windows-1251) and its NoticeKind.
struct TNotice {
  std::string Text;
  std::string Title;
  int Kind = 0;
  bool operator==(const TNotice&) const = default;
};

// When a notice may go on screen. Notices replace one another there (a balloon, or our bubble at
// the notification server), and an update run reports its domains milliseconds apart: unpaced, a
// wrong password of one domain would be replaced at once by the next domain's success, and the
// user would see success while a domain failed. So a notice of an error keeps the screen for its
// whole display time. A notice of another kind that comes meanwhile waits until that time is
// over; of several waiting, only the newest is kept, as it would have replaced the others anyway.
// A further error replaces the one on screen at once (it tells of a failure as well), drops what
// waits (which came before it) and keeps the screen anew. Time comes from the caller (the
// program's clock), so that the rule runs on a test's clock too.
class TNoticePacer {
 public:
  using TTimePoint = std::chrono::steady_clock::time_point;

  explicit TNoticePacer(std::chrono::milliseconds displayTime) : display_time_(displayTime) {}

  // `notice` comes at `now`: it is returned when it is to be shown now, nothing when it waits.
  std::optional<TNotice> Offer(TNotice notice, TTimePoint now);
  // The waiting notice once its time has come (it is shown then), nothing before.
  std::optional<TNotice> TakeDue(TTimePoint now);
  // When the waiting notice is due; nothing when none waits.
  std::optional<TTimePoint> Due() const;

 private:
  std::chrono::milliseconds display_time_;
  std::optional<TTimePoint> error_until_;  // an error is on screen until then
  std::optional<TNotice> waiting_;
};

}  // namespace pelmiro
