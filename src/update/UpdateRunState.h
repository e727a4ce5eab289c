#pragma once

#include <atomic>

namespace pelmiro {

// What the updates of one run share. A run answers one request (the button, the tray menu, the
// start, the monitor, the periodic update), so its failures are told as one: when the service
// cannot be reached, every domain of the run fails alike, and one notice says so. UpdateAll makes
// it and every update of the run holds it, whichever thread makes the run's exchanges and in
// whatever order.
class TUpdateRunState {
 public:
  // True for the first failure of the run only: that one is told in a notice, the domains' lines
  // tell every one.
  bool TakeFailureNotice() { return !failure_noticed_.exchange(true); }

 private:
  std::atomic<bool> failure_noticed_{false};
};

}  // namespace pelmiro
