#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeService.h"
#include "MemoryAutostart.h"
#include "QueuedMainThread.h"
#include "ScratchDir.h"
#include "common/AddressState.h"
#include "common/Reports.h"
#include "common/Texts.h"
#include "platform/Clock.h"
#include "settings/SettingsHandler.h"
#include "update/HttpClient.h"
#include "update/UpdateQueue.h"
#include "update/UpdateRun.h"

namespace pelmiro::bench {

inline const std::string kOkReply = "UPDATE OK\r\n1.2.3.4\r\n\r\nf1 f2\r\n";

inline std::string DomainName(int i) { return "host" + std::to_string(i); }
inline std::string DomainPassword(int i) { return "pw" + std::to_string(i); }

// Counts the results reported; the "updating" marks do not count.
class TResultCount : public TReports {
 public:
  void Notify(const std::string&, const std::string&, int) override {}
  void ShowAddress(const std::string&) override {}
  void SetDomainStatus(int, const std::string& markup) override {
    if (markup != text::kUpdatingStatus) ++Results;
  }
  int Results = 0;
};

// Update runs of `domains` entries against a fake service on loopback that confirms every one,
// made with the program's own parts: the store saves into a scratch folder after each domain,
// as the program's does.
class TUpdateRunKit {
 public:
  explicit TUpdateRunKit(int domains) : domains_(domains) {
    std::vector<std::string> names;
    std::vector<std::string> passwords;
    for (int i = 0; i < domains; ++i) {
      names.push_back(DomainName(i));
      passwords.push_back(DomainPassword(i));
    }
    settings_.ReplaceEntries(names, passwords);
    address_.SetCurrentIp("1.2.3.4");
  }

  // One run, from UpdateAll until the last result is reported; `whileWaiting` is called each
  // time before the main thread waits for the workers. Returns the run's seconds.
  double Run(const std::function<void()>& whileWaiting = {}) {
    reports_.Results = 0;
    const auto start = std::chrono::steady_clock::now();
    UpdateAll(ctx_);
    while (reports_.Results < domains_) {
      if (whileWaiting) whileWaiting();
      if (!main_thread_.WaitForTask(60000)) throw std::runtime_error("the run stalled");
      main_thread_.Drain();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // The last worker may still be saving after its report; let it finish before what follows.
    const std::lock_guard done(update_lock_);
    return elapsed.count();
  }

  // Two exchanges were in progress at once.
  bool Overlapped() const { return service_.MaxConcurrent() != 1; }

 private:
  int domains_;
  test::TScratchDir dir_;
  test::TMemoryAutostart autostart_;
  TSettingsHandler settings_{dir_.Path(), dir_.File("pelmiro"), autostart_};
  test::TFakeService service_{{test::TFakeReply::Text(200, kOkReply)}};
  THttpClient http_{service_.HostPort()};
  std::mutex update_lock_;
  TAddressState address_;
  TQueuedMainThread main_thread_;
  TResultCount reports_;
  TUpdateQueue queue_;  // last: its thread stops before what the workers use goes
  const TUpdateContext ctx_{settings_, update_lock_, address_,      main_thread_,
                            reports_,  http_,        SystemClock(), queue_};
};

}  // namespace pelmiro::bench
