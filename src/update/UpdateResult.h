#pragma once

#include <string>

namespace pelmiro {

// What the service said about one update, from the first line of its reply.
enum TUpdateResult : int {
  urOk = 0,
  urBadPassword = 1,
  urTooOften = 2,
  urSameIp = 3,
  urUnavailable = 4,
  urUnknown = 5,
};

// The first key text found anywhere in `line` decides (exact bytes). The wrong-password text is
// looked for before the success text, so a line holding both is a wrong password.
TUpdateResult ClassifyResponse(const std::string& line);

}  // namespace pelmiro
