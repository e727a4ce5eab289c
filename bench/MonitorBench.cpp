// The address monitor's cycle as it runs after a change, and the address search inside it, with
// the program's cached list of local addresses and with the platform's list read every time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "QueuedMainThread.h"
#include "ScratchDir.h"
#include "common/AddressState.h"
#include "common/Reports.h"
#include "monitor/AddressFinder.h"
#include "monitor/RequestThread.h"
#include "monitor/RouterUpdateThread.h"
#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/LocalAddresses.h"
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
    const std::vector<std::string> local = InterfaceAddresses().List();
    if (!local.empty()) patterns.push_back(local.front());
  }
  return patterns;
}

// Where a cycle gets the addresses from: the platform's list read afresh every time, or the
// program's list, read again only when the routing socket tells of a change.
enum TSource { Getifaddrs, Cached };
TLocalAddresses& Local(TSource source) {
  return source == Cached ? SystemLocalAddresses() : InterfaceAddresses();
}

// The monitor runs a second apart at the closest (after a change): by then its code and data have
// left the caches, so a cycle costs more than the same cycle run back to back. Cold runs each
// iteration after a second of sleep; Hot runs them back to back.
enum TCache { Hot, Cold };
constexpr int ColdIterations = 10;
void Prepare(benchmark::State& state, TCache cache) {
  if (cache == Hot) return;
  state.PauseTiming();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  state.ResumeTiming();
}

// What waking up and timing costs by itself: the floor of the cold figures below.
void BM_Nothing(benchmark::State& state, TCache cache) {
  for (auto _ : state) Prepare(state, cache);
}
BENCHMARK_CAPTURE(BM_Nothing, cold, Cold)->Iterations(ColdIterations);

void BM_FindLocalAddress_Fixed(benchmark::State& state) {
  TFixedAddresses local;
  const std::vector<std::string> patterns = {"203.0.113.", "198.51.100.", "100.64.", "85.12."};
  for (auto _ : state) benchmark::DoNotOptimize(FindLocalAddress(local, patterns));
}
BENCHMARK(BM_FindLocalAddress_Fixed);

void BM_FindLocalAddress_System(benchmark::State& state, TSource source, TCache cache) {
  TLocalAddresses& local = Local(source);
  const std::vector<std::string> patterns = Patterns(true);
  benchmark::DoNotOptimize(FindLocalAddress(local, patterns));
  for (auto _ : state) {
    Prepare(state, cache);
    benchmark::DoNotOptimize(FindLocalAddress(local, patterns));
  }
  state.counters["addresses"] = static_cast<double>(local.List().size());
}
BENCHMARK_CAPTURE(BM_FindLocalAddress_System, getifaddrs_hot, Getifaddrs, Hot);
BENCHMARK_CAPTURE(BM_FindLocalAddress_System, getifaddrs_cold, Getifaddrs, Cold)
    ->Iterations(ColdIterations);
BENCHMARK_CAPTURE(BM_FindLocalAddress_System, cached_hot, Cached, Hot);
BENCHMARK_CAPTURE(BM_FindLocalAddress_System, cached_cold, Cached, Cold)
    ->Iterations(ColdIterations);

// One cycle with nothing to do: the address is known (argument 1: watching) or the unavailable
// state has already been announced (0). Neither waits nor hands anything over.
void BM_MonitorCycle(benchmark::State& state, TSource source, TCache cache) {
  const bool watching = state.range(0) != 0;
  test::TScratchDir dir;
  TNoAutostart autostart;
  TSettingsHandler settings(dir.Path(), dir.File("pelmiro"), autostart);
  settings.AddressPatterns = Patterns(watching);
  TAddressState address;
  TQueuedMainThread mainThread;
  TSilentReports reports;
  TMonitorContext ctx{settings, address, mainThread, reports, Local(source), SystemClock(), [] {}};
  TRouterUpdateThread router(ctx);  // switched only, its body not started
  address.SetCurrentIp(FindLocalAddress(ctx.Local, settings.AddressPatterns));
  TRequestThread monitor(ctx, router, address.CurrentIp());
  monitor.RunCycle();  // settles into the steady state
  mainThread.Drain();

  for (auto _ : state) {
    Prepare(state, cache);
    monitor.RunCycle();
  }
  state.SetLabel(address.CurrentIp().empty() ? "unavailable" : "watching");
  if (mainThread.Pending() != 0) state.SkipWithError("the cycle handed work over");
}
BENCHMARK_CAPTURE(BM_MonitorCycle, cached_hot, Cached, Hot)->Arg(1)->Arg(0);
BENCHMARK_CAPTURE(BM_MonitorCycle, cached_cold, Cached, Cold)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(ColdIterations);
BENCHMARK_CAPTURE(BM_MonitorCycle, getifaddrs_hot, Getifaddrs, Hot)->Arg(1)->Arg(0);
BENCHMARK_CAPTURE(BM_MonitorCycle, getifaddrs_cold, Getifaddrs, Cold)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(ColdIterations);

}  // namespace
}  // namespace pelmiro

BENCHMARK_MAIN();
