#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "common/AddressState.h"
#include "platform/Autostart.h"
#include "settings/SettingsHandler.h"
#include "ui/QtMainThread.h"
#include "update/HttpClient.h"
#include "update/UpdateQueue.h"

namespace pelmiro {

// What lives as long as the program: made once at its start (by RunPelmiro) and handed to the
// main window, which hands it on to the update runs and the monitor. It outlives every thread
// that uses it: those threads are never joined, and the program ends without destroying it.
// Make it on the main thread, once the application object exists.
struct TLongLived {
  // `settingsFolder` holds pelmi.ini and pelmi.conf; `exePath` is what the autostart value names;
  // both HTTP clients talk to `serviceHost`.
  TLongLived(std::string settingsFolder, std::string exePath, TAutostart& autostart,
             const std::string& serviceHost)
      : Settings(std::move(settingsFolder), std::move(exePath), autostart),
        Http(serviceHost),
        QueryHttp(serviceHost) {}

  TSettingsHandler Settings;  // the settings store
  std::mutex UpdateLock;      // one exchange with the service at a time
  TAddressState Address;
  THttpClient Http;          // the update workers' client
  THttpClient QueryHttp;     // the address query's own client
  TQtMainThread MainThread;  // the hand-over from the other threads
  // Last, so that where it is destroyed (in tests), its thread stops before what it uses goes.
  TUpdateQueue UpdateQueue;
};

}  // namespace pelmiro
