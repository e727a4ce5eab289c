// The address monitor's cycle as it runs once a second, and the address search inside it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ScratchDir.h"
#include "common/AddressState.h"
#include "common/Reports.h"
#include "monitor/AddressFinder.h"
#include "monitor/RequestThread.h"
#include "monitor/RouterUpdateThread.h"
#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/LocalAddresses.h"
#include "platform/QueuedMainThread.h"
#include "settings/SettingsHandler.h"

namespace pelmiro {
namespace {

class TNoAutostart : public TAutostart {
 public:
  std::string ReadValue() override { return {}; }
  void WriteValue(const std::string&) override {}
  void DeleteValue() noexcept override {}
};

class TSilentReports : public TReports {
 public:
  void Notify(const std::string&, const std::string&, int) override {}
  void ShowAddress(const std::string&) override {}
  void SetDomainStatus(int, const std::string&) override {}
  void UpdateAll() override {}
};

class TFixedAddresses : public TLocalAddresses {
 public:
  std::vector<std::string> List() override {
    return {"192.168.1.2", "10.8.0.14", "172.17.0.1", "85.12.3.4"};
  }
};

// A few patterns that match nothing, then (when `matchFirst`) the machine's first address.
std::vector<std::string> Patterns(bool matchFirst) {
  std::vector<std::string> patterns = {"203.0.113.", "198.51.100.", "100.64."};
  if (matchFirst) {
    const std::vector<std::string> local = SystemLocalAddresses().List();
    if (!local.empty()) patterns.push_back(local.front());
  }
  return patterns;
}

void BM_FindLocalAddress_Fixed(benchmark::State& state) {
  TFixedAddresses local;
  const std::vector<std::string> patterns = {"203.0.113.", "198.51.100.", "100.64.", "85.12."};
  for (auto _ : state) benchmark::DoNotOptimize(FindLocalAddress(local, patterns));
}
BENCHMARK(BM_FindLocalAddress_Fixed);

void BM_FindLocalAddress_System(benchmark::State& state) {
  const std::vector<std::string> patterns = Patterns(true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindLocalAddress(SystemLocalAddresses(), patterns));
  }
  state.counters["addresses"] = static_cast<double>(SystemLocalAddresses().List().size());
}
BENCHMARK(BM_FindLocalAddress_System);

// One cycle with nothing to do: the address is known (watching) or the unavailable state has
// already been announced. Neither waits nor hands anything over.
void BM_MonitorCycle(benchmark::State& state) {
  const bool watching = state.range(0) != 0;
  test::TScratchDir dir;
  TNoAutostart autostart;
  TSettingsHandler settings(dir.Path(), dir.File("pelmiro"), autostart);
  settings.AddressPatterns = Patterns(watching);
  TAddressState address;
  TQueuedMainThread mainThread;
  TSilentReports reports;
  TMonitorContext ctx{settings,     address, mainThread, reports, SystemLocalAddresses(),
                      SystemClock()};
  TRouterUpdateThread router(ctx);  // switched only, its body not started
  TRequestThread monitor(ctx, router);
  address.SetCurrentIp(FindLocalAddress(ctx.Local, settings.AddressPatterns));
  monitor.RunCycle();  // settles into the steady state
  mainThread.Drain();

  for (auto _ : state) monitor.RunCycle();
  state.SetLabel(address.CurrentIp().empty() ? "unavailable" : "watching");
  if (mainThread.Pending() != 0) state.SkipWithError("the cycle handed work over");
}
BENCHMARK(BM_MonitorCycle)->Arg(1)->Arg(0);

}  // namespace
}  // namespace pelmiro

BENCHMARK_MAIN();
