#pragma once

#include <string>

#include "platform/Clock.h"

namespace pelmiro {

// Why the update of one domain came to nothing.
enum class TUpdateFailure {
  Unreachable,  // the service could not be reached (TBadAnswerError tells the other case)
  BadAnswer,    // it answered, but with nothing an update can use, or with too few lines
  NotSaved,     // the settings could not be saved: the result is not kept, so it is not told
};

// The domain's status line: what failed, in the error colour, and when. `error` is the failed
// save's error text (UTF-8); it is shown as text, never as markup.
std::string FailureStatus(TUpdateFailure failure, const std::string& error, TTimeOfDay time);

// The run's failure notice, as plain text; `error` as above.
std::string FailureNotice(TUpdateFailure failure, const std::string& error);

// "14:32": hours and minutes, two digits each.
std::string TimeOfDayText(TTimeOfDay time);

}  // namespace pelmiro
