// An update run of 100 domains against a fake service on loopback (from UpdateAll until the
// 100th result is reported), next to the same 100 POSTs sent one after another by a single curl
// process. Run by hand: build-*/bench/update_bench
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeService.h"
#include "QueuedMainThread.h"
#include "ScratchDir.h"
#include "common/AddressState.h"
#include "common/Reports.h"
#include "common/Texts.h"
#include "platform/Clock.h"
#include "settings/SettingsHandler.h"
#include "update/FormBody.h"
#include "update/HttpClient.h"
#include "update/UpdateQueue.h"
#include "update/UpdateRun.h"

extern char** environ;

namespace pelmiro {
namespace {

using TSteady = std::chrono::steady_clock;

constexpr int DomainCount = 100;
const std::string Reply = "UPDATE OK\r\n1.2.3.4\r\n\r\nf1 f2\r\n";

struct TMean {
  double Seconds = 0;
  long Runs = 0;
  double Value() const { return Runs > 0 ? Seconds / static_cast<double>(Runs) : 0; }
};
TMean runMean;
TMean curlMean;

class TNoAutostart : public TAutostart {
 public:
  std::string ReadValue() override { return {}; }
  void WriteValue(const std::string&) override {}
  void DeleteValue() noexcept override {}
};

// Counts the results reported; the "updating" marks do not count.
class TCountingReports : public TReports {
 public:
  void Notify(const std::string&, const std::string&, int) override {}
  void ShowAddress(const std::string&) override {}
  void SetDomainStatus(int, const std::string& markup) override {
    if (markup != text::UpdatingStatus) ++Results;
  }
  int Results = 0;
};

std::string Name(int i) { return "host" + std::to_string(i); }
std::string Password(int i) { return "pw" + std::to_string(i); }

void UpdateRun100(benchmark::State& state) {
  test::TScratchDir dir;
  TNoAutostart autostart;
  TSettingsHandler settings(dir.Path(), dir.File("pelmiro"), autostart);
  std::vector<std::string> names;
  std::vector<std::string> passwords;
  for (int i = 0; i < DomainCount; ++i) {
    names.push_back(Name(i));
    passwords.push_back(Password(i));
  }
  settings.ReplaceEntries(names, passwords);
  test::TFakeService service({test::TFakeReply::Text(200, Reply)});
  THttpClient http(service.HostPort());
  std::mutex updateLock;
  TAddressState address;
  address.SetCurrentIp("1.2.3.4");
  TQueuedMainThread mainThread;
  TCountingReports reports;
  TUpdateQueue queue;
  const TUpdateContext ctx{settings, updateLock, address,       mainThread,
                           reports,  http,       SystemClock(), queue};

  for (auto _ : state) {
    reports.Results = 0;
    const auto start = TSteady::now();
    UpdateAll(ctx);
    while (reports.Results < DomainCount) {
      if (!mainThread.WaitForTask(10000)) throw std::runtime_error("the run stalled");
      mainThread.Drain();
    }
    const std::chrono::duration<double> elapsed = TSteady::now() - start;
    state.SetIterationTime(elapsed.count());
    runMean.Seconds += elapsed.count();
    ++runMean.Runs;
    // The last worker still saves after its report; let it finish before the next run.
    const std::lock_guard done(updateLock);
  }
  if (service.MaxConcurrent() != 1) state.SkipWithError("exchanges overlapped");
}

// The same 100 exchanges by our client alone, one after another on this thread: no workers,
// no saves, no reports.
void Client100Sequential(benchmark::State& state) {
  test::TFakeService service({test::TFakeReply::Text(200, Reply)});
  THttpClient http(service.HostPort());
  for (auto _ : state) {
    const auto start = TSteady::now();
    for (int i = 0; i < DomainCount; ++i)
      benchmark::DoNotOptimize(http.PostUpdate(Name(i), Password(i)));
    const std::chrono::duration<double> elapsed = TSteady::now() - start;
    state.SetIterationTime(elapsed.count());
  }
}

void Curl100Sequential(benchmark::State& state) {
  test::TFakeService service({test::TFakeReply::Text(200, Reply)});
  const std::string url = "http://" + service.HostPort() + THttpClient::EndpointPath;
  std::vector<std::string> args{"curl"};
  for (int i = 0; i < DomainCount; ++i) {
    if (i > 0) args.emplace_back("--next");
    for (const char* arg : {"-s", "-S", "-f", "-o", "/dev/null", "--http1.0", "--noproxy", "*"}) {
      args.emplace_back(arg);
    }
    args.emplace_back("--data-binary");
    args.push_back(BuildUpdateBody(Name(i), Password(i)));
    args.push_back(url);
  }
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
    waitpid(pid, &status, 0);
    const std::chrono::duration<double> elapsed = TSteady::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      return;
    }
    state.SetIterationTime(elapsed.count());
    curlMean.Seconds += elapsed.count();
    ++curlMean.Runs;
  }
}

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
  const double run = pelmiro::runMean.Value();
  const double curl = pelmiro::curlMean.Value();
  if (run > 0 && curl > 0) {
    std::printf("100 domains: update run %.1f ms, one curl process %.1f ms, ratio %.2f\n",
                run * 1000, curl * 1000, run / curl);
  }
  return 0;
}
