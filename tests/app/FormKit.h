#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MemoryAutostart.h"
#include "ScratchDir.h"
#include "app/LongLived.h"
#include "app/Pelmiro_.h"
#include "common/Errors.h"
#include "platform/Clock.h"
#include "platform/LocalAddresses.h"
#include "ui/TrayIcon.h"

namespace pelmiro::test {

class TFakeLocal : public TLocalAddresses {
 public:
  std::vector<std::string> Addresses;
  bool Fail = false;
  std::vector<std::string> List() override {
    if (Fail) throw TPelmiroError("Cannot list the local addresses");
    return Addresses;
  }
};

struct TNotice {
  QString Text;
  QString Title;
  int Kind;
  bool operator==(const TNotice&) const = default;
};

class TFakeTray : public TTrayView {
 public:
  std::vector<TNotice> Notices;
  bool Hidden = false;
  bool HasTray = true;
  void ShowNotice(const QString& text, const QString& title, int kind) override {
    Notices.push_back({text, title, kind});
  }
  void SetWindowHidden(bool hidden) override { Hidden = hidden; }
  bool Available() const override { return HasTray; }
};

// A main window made with fakes, recording what it would have shown or started. `Events` keeps
// the order: "box", "error", "monitor", "update". What lives as long as the program is made for
// each window, as the program makes it, and outlives the window.
struct TFormKit {
  TScratchDir Dir;
  TMemoryAutostart Autostart;
  TFakeLocal Local;
  TFakeTray Tray;
  std::vector<std::pair<std::string, std::string>> Boxes;  // text, caption (Windows-1251)
  std::vector<std::string> Errors;
  std::vector<std::string> Events;
  int Runs = 0;
  int Monitors = 0;
  bool UseFakeTray = true;
  std::string ServiceHost = "127.0.0.1:1";
  std::string Folder;       // empty: Dir
  bool RealRuns = false;    // update runs with real workers instead of counting them
  TClock* Clock = nullptr;  // null: the system's
  std::vector<std::unique_ptr<TLongLived>> Made;
  // The monitor's context as the window handed it over; the workers' client and the reports of
  // the last run started.
  std::unique_ptr<TMonitorContext> Monitor;
  const THttpClient* RunHttp = nullptr;
  const TReports* RunReports = nullptr;

  std::unique_ptr<TMainForm> Make(std::vector<std::string> args = {}) {
    const std::string folder = Folder.empty() ? Dir.Path() : Folder;
    TLongLived& parts = *Made.emplace_back(
        std::make_unique<TLongLived>(folder, Dir.File("pelmiro"), Autostart, ServiceHost));
    return std::make_unique<TMainForm>(TMainFormDeps{
        .Parts = parts,
        .SettingsFolder = folder,
        .Local = Local,
        .Clock = Clock ? *Clock : SystemClock(),
        .ServiceHost = ServiceHost,
        .Args = std::move(args),
        .RunUpdate = RealRuns ? std::function<void(const TUpdateContext&)>()
                              : [this](const TUpdateContext& ctx) {
                                  ++Runs;
                                  Events.push_back("update");
                                  RunHttp = &ctx.Http;
                                  RunReports = &ctx.Reports;
                                },
        .StartMonitor =
            [this](const TMonitorContext& ctx) {
              ++Monitors;
              Events.push_back("monitor");
              Monitor = std::make_unique<TMonitorContext>(ctx);
            },
        .InfoBox =
            [this](const std::string& text, const std::string& caption) {
              Boxes.emplace_back(text, caption);
              Events.push_back("box");
            },
        .ErrorBox =
            [this](const std::string& text) {
              Errors.push_back(text);
              Events.push_back("error");
            },
        .Tray = UseFakeTray ? &Tray : nullptr,
    });
  }
};

}  // namespace pelmiro::test
