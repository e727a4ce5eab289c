#pragma once

#include <mutex>

#include "common/AddressState.h"
#include "common/MainThread.h"
#include "common/Reports.h"
#include "platform/Clock.h"
#include "settings/SettingsHandler.h"

namespace pelmiro {

class THttpClient;
class TUpdateQueue;

// What an update run and its workers work with. All of it lives until the process ends.
struct TUpdateContext {
  TSettingsHandler& Settings;
  std::mutex& UpdateLock;  // one exchange with the service at a time
  TAddressState& Address;
  TMainThread& MainThread;    // the workers' reports go through here
  TReports& Reports;          // called on the main thread only
  THttpClient& Http;          // the workers' client, used under UpdateLock
  TClock& Clock;              // when a failure happened, for its report
  TUpdateQueue& UpdateQueue;  // where the workers wait for their turns, in order
};

}  // namespace pelmiro
