// An update run of many domains (10,000, and 1,000 beside it) against a fake service on loopback:
// from UpdateAll until the last result is reported, with the most threads the process had and
// its resident memory before the run and at its peak. The run saves the settings after each
// domain, as the program does: with 10,000 domains that is 10,000 writes of a file of over a
// megabyte, most of an hour on a busy disk. Run by hand: build-*/bench/update_scale_bench
// (--benchmark_filter=domains:1000/ for the smaller run alone)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "ProcessThreads.h"
#include "UpdateRunKit.h"

namespace pelmiro {
namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it is not there.
long StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

void UpdateRunOfManyDomains(benchmark::State& state) {
  const auto domains = static_cast<int>(state.range(0));
  bench::TUpdateRunKit kit(domains);
  const int threadsBefore = test::ProcessThreadCount();
  const long rssBefore = StatusKb("VmRSS");
  int mostThreads = threadsBefore;
  long mostRss = rssBefore;
  double seconds = 0;
  for (auto _ : state) {
    seconds = kit.Run([&] {
      mostThreads = std::max(mostThreads, test::ProcessThreadCount());
      mostRss = std::max(mostRss, StatusKb("VmRSS"));
    });
    state.SetIterationTime(seconds);
  }
  if (kit.Overlapped()) state.SkipWithError("exchanges overlapped");
  state.counters["domains"] = domains;
  state.counters["threads_before"] = threadsBefore;
  state.counters["threads_peak"] = mostThreads;
  state.counters["rss_before_MB"] = static_cast<double>(rssBefore) / 1024;
  state.counters["rss_peak_MB"] = static_cast<double>(std::max(mostRss, StatusKb("VmHWM"))) / 1024;
  state.counters["ms_per_domain"] = seconds * 1000 / domains;
}

BENCHMARK(UpdateRunOfManyDomains)
    ->ArgName("domains")
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
}  // namespace pelmiro

int main(int argc, char** argv) {
  pelmiro::test::IsolateFromUserFiles();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
