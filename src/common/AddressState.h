#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "common/ChangeSignal.h"

namespace pelmiro {

// The address the program takes to be the machine's public one, shared by the main thread,
// the monitor and the update workers. The text is copied in and out whole under a short lock,
// never held across a wait, a hand-over or an exchange.
class TAddressState {
 public:
  std::string CurrentIp() const {
    std::lock_guard lock(mutex_);
    return current_ip_;
  }
  // Every write raises Changes(): the monitor looks again after it.
  void SetCurrentIp(std::string ip) {
    {
      std::lock_guard lock(mutex_);
      current_ip_ = std::move(ip);
    }
    changes_.Raise();
  }

  // Raised whenever something the monitor reads may have changed: here by every write of
  // CurrentIp, and by the local addresses, which the monitor has raise it too. Between two
  // raises the monitor sleeps.
  TChangeSignal& Changes() { return changes_; }

  // On while the monitor cannot see the address locally: workers take it from the service.
  std::atomic<bool> IpFromServer{false};

 private:
  mutable std::mutex mutex_;
  std::string current_ip_;
  TChangeSignal changes_;
};

}  // namespace pelmiro
