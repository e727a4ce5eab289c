#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/MonitorContext.h"
#include "monitor/RouterUpdateThread.h"

namespace pelmiro {

// The address monitor: it looks for the public address among the local ones and decides whether
// an update run is due, the address came back, or none can be seen. It looks when something it
// reads may have changed, on the beat of a cycle every second, and sleeps in between. Its reports
// and the start of a run are posted to the main thread, in the order they are made.
class TRequestThread {
 public:
  static constexpr std::chrono::milliseconds kCyclePause{1000};
  static constexpr std::chrono::milliseconds kNoticeToUpdate{2000};

  // `router` is the periodic update that this monitor switches; `firstFound` is the address that
  // the first showing found among the local ones (empty: none), the one the monitor found last
  // until its own first cycle.
  TRequestThread(const TMonitorContext& ctx, TRouterUpdateThread& router, std::string firstFound);
  TRequestThread(const TRequestThread&) = delete;
  TRequestThread& operator=(const TRequestThread&) = delete;

  // One cycle, up to but not including the pause after it. Throws TPelmiroError when the local
  // addresses cannot be listed.
  void RunCycle();
  // The body: a cycle at once, then one whenever something it reads may have changed (the local
  // addresses, CurrentIp), on the first beat of a second after the end of the last cycle; where
  // the local addresses cannot be watched, a cycle 1000 ms after the end of each. Returns only
  // when a cycle fails.
  void Run();

  bool UnavailableShown() const { return unavailable_shown_; }
  const std::string& PrevIp() const { return prev_ip_; }
  const std::string& LastFound() const { return last_found_; }

 private:
  // Blocks until the next cycle is due: a change since `seen`, then the next beat after `end`.
  void WaitForNextCycle(std::uint64_t seen, TClock::TimePoint end);
  void EnterUnavailable();
  void AddressFound(const std::string& found);
  void AddressChanged(const std::string& from, const std::string& found);
  void WaitThenUpdate(const std::string& found);
  std::vector<std::string> Patterns() const;
  void PostNotice(std::string message);
  void PostAddressLine(std::string line);
  void PostUpdateRun();

  const TMonitorContext ctx_;
  TRouterUpdateThread& router_;
  // The monitor's own state: touched by its thread alone.
  std::string prev_ip_;
  bool unavailable_shown_ = false;
  std::string last_found_;  // the local address the last cycle that found one found
};

// Starts the address monitor on a detached thread of its own; it creates the periodic update
// paused and runs until the process ends. Called right after the first showing has set
// CurrentIp to the address it found among the local ones: the monitor starts from it. From now
// on the local addresses raise the address state's changes, where they can be watched.
void StartAddressMonitor(const TMonitorContext& ctx);

}  // namespace pelmiro
