#pragma once

#include "common/Errors.h"

namespace pelmiro {

// An exchange in which the service answered, but not with anything an exchange can use: bytes
// that are not an HTTP response, a response cut short, a status other than success, a redirect
// that leads nowhere. Every other failure of an exchange (no name, no connection, the request not
// taken, silence or a closed connection before the first byte of an answer) means that the
// service could not be reached: the user looks for the fault on their side of the line in the one
// case and on the service's in the other.
class TBadAnswerError : public TPelmiroError {
 public:
  using TPelmiroError::TPelmiroError;
};

}  // namespace pelmiro
