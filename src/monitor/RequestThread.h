#pragma once

#include "monitor/MonitorContext.h"

namespace pelmiro {

// Starts the address monitor on a detached thread of its own; it runs until the process ends.
void StartAddressMonitor(const TMonitorContext& ctx);

}  // namespace pelmiro
