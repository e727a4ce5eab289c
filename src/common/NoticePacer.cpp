/*
 * Carries out the pacing rule: error_until_ marks how long an error holds the screen, and waiting_
 * holds at most one non-error notice, which TakeDue releases once that time has passed.
 */
#include "common/NoticePacer.h"

#include <utility>

#include "common/Reports.h"

namespace pelmiro {

std::optional<TNotice> TNoticePacer::Offer(TNotice notice, TTimePoint now) {
  const bool error = notice.Kind == nkError;
  if (!error && error_until_ && now < *error_until_) {
    waiting_ = std::move(notice);
    return std::nullopt;
  }
  waiting_.reset();
  // A notice shown now drops whatever waits; only an error starts a new hold.
  if (error)
    error_until_ = now + display_time_;
  else
    error_until_.reset();
  return notice;
}

std::optional<TNotice> TNoticePacer::TakeDue(TTimePoint now) {
  if (!waiting_ || (error_until_ && now < *error_until_)) return std::nullopt;
  std::optional<TNotice> due = std::move(waiting_);
  waiting_.reset();
  error_until_.reset();  // what waits is never an error
  return due;
}

std::optional<TNoticePacer::TTimePoint> TNoticePacer::Due() const {
  if (!waiting_) return std::nullopt;
  return error_until_;
}

}  // namespace pelmiro
