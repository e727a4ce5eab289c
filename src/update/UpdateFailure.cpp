#include "update/UpdateFailure.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "common/Cp1251.h"
#include "common/MarkupText.h"
#include "common/Texts.h"

namespace pelmiro {
namespace {

// How many bytes the UTF-8 sequence that starts with `lead` takes; 1 for a byte that starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  return 1;
}

// An error text (UTF-8: it may name a path) in the system's code page. A character that the code
// page cannot hold becomes "?": the text is only shown, and the rest of it must still be read.
std::string ShownText(std::string_view utf8) {
  if (auto whole = TryUtf8ToCp1251(utf8)) return *whole;
  std::string shown;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length =
        std::min(SequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    const auto one = TryUtf8ToCp1251(utf8.substr(i, length));
    shown += one ? *one : "?";
    i += length;
  }
  return shown;
}

}  // namespace

std::string TimeOfDayText(TTimeOfDay time) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", time.Hour % 100, time.Minute % 100);
  return text;
}

std::string FailureStatus(TUpdateFailure failure, const std::string& error, TTimeOfDay time) {
  std::string what;
  switch (failure) {
    case TUpdateFailure::Unreachable:
      what = text::kUnreachableFailure;
      break;
    case TUpdateFailure::BadAnswer:
      what = text::kBadAnswerFailure;
      break;
    case TUpdateFailure::NotSaved:
      what = text::kNotSavedFailure + EscapeMarkupText(ShownText(error));
      break;
  }
  return text::kFailureStatusFirst + what + " (" + TimeOfDayText(time) + ")" +
         text::kFailureStatusLast;
}

std::string FailureNotice(TUpdateFailure failure, const std::string& error) {
  switch (failure) {
    case TUpdateFailure::Unreachable:
      return text::kUnreachableNotice;
    case TUpdateFailure::BadAnswer:
      return text::kBadAnswerNotice;
    case TUpdateFailure::NotSaved:
      break;
  }
  return text::kNotSavedNotice + "\r\n" + ShownText(error);
}

}  // namespace pelmiro
