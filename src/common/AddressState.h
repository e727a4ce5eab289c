#pragma once

#include <atomic>
#include <mutex>
#include <string>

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
  void SetCurrentIp(std::string ip) {
    std::lock_guard lock(mutex_);
    current_ip_ = std::move(ip);
  }

  // On while the monitor cannot see the address locally: workers take it from the service.
  std::atomic<bool> IpFromServer{false};

 private:
  mutable std::mutex mutex_;
  std::string current_ip_;
};

}  // namespace pelmiro
