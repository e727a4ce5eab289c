#pragma once

#include <stdexcept>
#include <string>

namespace pelmiro {

// An error of a file, the autostart entry or the network, carrying the text the user is shown
// (UTF-8: it may name a path). Caught only where the program reports it.
class TPelmiroError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pelmiro
