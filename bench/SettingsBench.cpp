// Loading and saving a settings file of 1000 records.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ScratchDir.h"
#include "platform/linux/XdgAutostart.h"
#include "settings/SettingsHandler.h"

namespace {

using pelmiro::TSettingsHandler;
using pelmiro::TXdgAutostart;
using pelmiro::test::TScratchDir;

// Every save and load handles this many records, so items per second here means records per
// second.
constexpr int kRecords = 1000;
const char* const kExe = "/opt/pelmiro/bin/pelmiro";

// Builds two lists of the same length, where the i-th password belongs to the i-th name:
// domain0.example with password-100000, up to domain999.example with password-100999.
void Fill(TSettingsHandler& store) {
  std::vector<std::string> names, passwords;
  for (int i = 0; i < kRecords; ++i) {
    names.push_back("domain" + std::to_string(i) + ".example");
    passwords.push_back("password-" + std::to_string(100000 + i));
  }
  store.ReplaceEntries(std::move(names), std::move(passwords));
}

void BM_SettingsSave(benchmark::State& state) {
  TScratchDir dir;
  TXdgAutostart autostart(dir.Path() + "config");
  TSettingsHandler store(dir.Path(), kExe, autostart);
  Fill(store);
  // Argument 0 times a save alone, and argument 1 a save that also goes through the autostart
  // entry in the scratch folder's config.
  store.Autostart = state.range(0) != 0;
  for (auto _ : state) store.Save();
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SettingsSave)->ArgName("autostart")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SettingsLoad(benchmark::State& state) {
  TScratchDir dir;
  TXdgAutostart autostart(dir.Path() + "config");
  {
    TSettingsHandler store(dir.Path(), kExe, autostart);
    Fill(store);
    store.Autostart = true;
    store.Save();
  }
  for (auto _ : state) {
    TSettingsHandler store(dir.Path(), kExe, autostart);
    benchmark::DoNotOptimize(store.Load());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  pelmiro::test::IsolateFromUserFiles();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
