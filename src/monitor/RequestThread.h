#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "monitor/MonitorContext.h"
#include "monitor/RouterUpdateThread.h"

namespace pelmiro {

// The address monitor: once a second it looks for the public address among the local ones and
// decides whether an update run is due, the address came back, or none can be seen. Its reports
// and the start of a run are posted to the main thread, in the order they are made.
class TRequestThread {
 public:
  static constexpr std::chrono::milliseconds CyclePause{1000};
  static constexpr std::chrono::milliseconds NoticeToUpdate{2000};

  // `router` is the periodic update that this monitor switches.
  TRequestThread(const TMonitorContext& ctx, TRouterUpdateThread& router);
  TRequestThread(const TRequestThread&) = delete;
  TRequestThread& operator=(const TRequestThread&) = delete;

  // One cycle, up to but not including the pause after it. Throws TPelmiroError when the local
  // addresses cannot be listed.
  void RunCycle();
  // The body: cycles for ever, 1000 ms after the end of each. Returns only when a cycle fails.
  void Run();

  bool UnavailableShown() const { return unavailable_shown_; }
  const std::string& PrevIp() const { return prev_ip_; }

 private:
  void EnterUnavailable();
  void AddressFound(const std::string& found);
  std::vector<std::string> Patterns() const;
  void PostNotice(std::string message);
  void PostAddressLine(std::string line);
  void PostUpdateRun();

  const TMonitorContext ctx_;
  TRouterUpdateThread& router_;
  // The monitor's own state: touched by its thread alone.
  std::string prev_ip_;
  bool unavailable_shown_ = false;
};

// Starts the address monitor on a detached thread of its own; it creates the periodic update
// paused and runs until the process ends.
void StartAddressMonitor(const TMonitorContext& ctx);

}  // namespace pelmiro
