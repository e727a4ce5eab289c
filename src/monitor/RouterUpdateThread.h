#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "monitor/MonitorContext.h"
#include "platform/Clock.h"

namespace pelmiro {

// The periodic update: while the address cannot be seen locally, an update run every 30 minutes
// (when ModemRouter is on). Created paused; the address monitor switches it.
class TRouterUpdateThread {
 public:
  static constexpr std::chrono::milliseconds kPeriod{1'800'000};

  explicit TRouterUpdateThread(const TMonitorContext& ctx);
  TRouterUpdateThread(const TRouterUpdateThread&) = delete;
  TRouterUpdateThread& operator=(const TRouterUpdateThread&) = delete;

  // The run switch. Neither interrupts an update step; a pause leaves the running wait alone.
  void Resume();
  void Pause();
  bool IsRunning() const;

  // The body: cycles for ever from the first resume. Returns only when the update step fails or
  // the main thread's loop has ended.
  void Run();
  // Runs the body of `router` on a detached thread, which shares it with the other owners: it
  // lives as long as the last of them.
  static void Start(std::shared_ptr<TRouterUpdateThread> router);

 private:
  // Blocks until the switch is on and the wait since the last cycle has ended.
  void WaitForTurn();

  const TMonitorContext ctx_;
  mutable std::mutex mutex_;
  std::condition_variable switched_;
  bool running_ = false;
  // When the next cycle may run; the first one at once.
  TClock::TimePoint due_ = TClock::TimePoint::min();
};

}  // namespace pelmiro
