#pragma once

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
  TMainThread& MainThread;  // every report and UpdateAll goes through here
  TReports& Reports;        // called on the main thread only
  TLocalAddresses& Local;
  TClock& Clock;
};

}  // namespace pelmiro
