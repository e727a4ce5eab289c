#pragma once

#include <functional>

#include "common/AddressState.h"
#include "common/MainThread.h"
#include "common/Reports.h"
#include "platform/Clock.h"
#include "platform/LocalAddresses.h"
#include "settings/SettingsHandler.h"

namespace pelmiro {

// What the address monitor and the periodic update work with. All of it lives until the
// process ends.
struct TMonitorContext {
  TSettingsHandler& Settings;
  TAddressState& Address;
  TMainThread& MainThread;  // every report and every start of a run goes through here
  TReports& Reports;        // called on the main thread only
  TLocalAddresses& Local;
  TClock& Clock;
  // Starts an update run (UpdateAll); called on the main thread only.
  std::function<void()> StartRun;
};

}  // namespace pelmiro
