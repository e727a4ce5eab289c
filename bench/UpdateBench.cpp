// An update run of 100 domains against a fake service on loopback (from UpdateAll until the
// 100th result is reported), next to the same 100 POSTs sent one after another by a single curl
// process. Run by hand: build-*/bench/update_bench
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "FakeService.h"
#include "UpdateRunKit.h"
#include "update/FormBody.h"
#include "update/HttpClient.h"

// Handed to posix_spawnp so that curl runs with this process's environment.
extern char** environ;

namespace pelmiro {
namespace {

using TSteady = std::chrono::steady_clock;
using bench::DomainName;
using bench::DomainPassword;
using bench::kOkReply;

constexpr int DomainCount = 100;

// Adds up the timed runs of one benchmark for the summary in main. Value gives 0 when there were
// no runs, and main then leaves the summary out.
struct TMean {
  double Seconds = 0;
  long Runs = 0;
  double Value() const { return Runs > 0 ? Seconds / static_cast<double>(Runs) : 0; }
};
// Filled while the benchmarks run and read in main once they have all ended.
TMean runMean;
TMean curlMean;

void UpdateRun100(benchmark::State& state) {
  bench::TUpdateRunKit kit(DomainCount);
  for (auto _ : state) {
    const double seconds = kit.Run();
    state.SetIterationTime(seconds);
    runMean.Seconds += seconds;
    ++runMean.Runs;
  }
  // The fake service keeps the highest number of exchanges open at once over all iterations, so
  // this is checked once, after the loop.
  if (kit.Overlapped()) state.SkipWithError("exchanges overlapped");
}

// The same 100 exchanges by our client alone, one after another on this thread: no workers,
// no saves, no reports.
void Client100Sequential(benchmark::State& state) {
  // The service and the client are set up outside the timing, so an iteration times only the 100
  // posts.
  test::TFakeService service({test::TFakeReply::Text(200, kOkReply)});
  THttpClient http(service.HostPort());
  for (auto _ : state) {
    const auto start = TSteady::now();
    for (int i = 0; i < DomainCount; ++i)
      benchmark::DoNotOptimize(http.PostUpdate(DomainName(i), DomainPassword(i)));
    const std::chrono::duration<double> elapsed = TSteady::now() - start;
    state.SetIterationTime(elapsed.count());
  }
}

void Curl100Sequential(benchmark::State& state) {
  test::TFakeService service({test::TFakeReply::Text(200, kOkReply)});
  const std::string url = "http://" + service.HostPort() + THttpClient::kEndpointPath;
  std::vector<std::string> args{"curl"};
  // After `--next`, curl starts a new set of options, so every domain repeats them. `-f` makes an
  // HTTP error end curl with a nonzero code, and `--noproxy *` keeps the requests on loopback.
  for (int i = 0; i < DomainCount; ++i) {
    if (i > 0) args.emplace_back("--next");
    for (const char* arg : {"-s", "-S", "-f", "-o", "/dev/null", "--http1.0", "--noproxy", "*"}) {
      args.emplace_back(arg);
    }
    args.emplace_back("--data-binary");
    args.push_back(BuildUpdateBody(DomainName(i), DomainPassword(i)));
    args.push_back(url);
  }
  // These pointers point into the strings of `args`. That is why `args` must stay unchanged while
  // they are in use, and both are built once, before the timing starts.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  for (auto _ : state) {
    const auto start = TSteady::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("curl cannot be started");
      return;
    }
    int status = 0;
    // Blocks until curl has sent all 100 requests and ended.
    waitpid(pid, &status, 0);
    const std::chrono::duration<double> elapsed = TSteady::now() - start;
    // The run counts as failed when curl was ended by a signal or exited with a nonzero code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      return;
    }
    state.SetIterationTime(elapsed.count());
    // Only runs that succeeded go into the mean.
    curlMean.Seconds += elapsed.count();
    ++curlMean.Runs;
  }
}

// Each benchmark gets ten iterations, and each iteration's time comes from the code (manual time),
// not from the loop around it.
BENCHMARK(UpdateRun100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Client100Sequential)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Curl100Sequential)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace pelmiro

int main(int argc, char** argv) {
  pelmiro::test::IsolateFromUserFiles();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // For example, a 50 ms update run against a 40 ms curl process prints a ratio of 1.25.
  const double run = pelmiro::runMean.Value();
  const double curl = pelmiro::curlMean.Value();
  if (run > 0 && curl > 0) {
    std::printf("100 domains: update run %.1f ms, one curl process %.1f ms, ratio %.2f\n",
                run * 1000, curl * 1000, run / curl);
  }
  return 0;
}
