#pragma once

#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "FakeClock.h"
#include "MemoryAutostart.h"
#include "QueuedMainThread.h"
#include "ScratchDir.h"
#include "common/AddressState.h"
#include "common/ChangeSignal.h"
#include "common/Cp1251.h"
#include "common/Errors.h"
#include "common/Reports.h"
#include "monitor/MonitorContext.h"
#include "platform/LocalAddresses.h"
#include "settings/SettingsHandler.h"

namespace pelmiro::test {

// Local addresses that the test sets; can be told to fail like a broken network stack. Made
// watchable, it stands for a routing socket: once watched, every Set() and Notice() raises the
// watcher's signal, as a notice would.
class TScriptedAddresses : public TLocalAddresses {
 public:
  explicit TScriptedAddresses(bool watchable = false) : watchable_(watchable) {}

  std::vector<std::string> List() override {
    std::lock_guard lock(mutex_);
    ++calls_;
    if (failing_) throw TPelmiroError("Cannot list the local addresses");
    return addresses_;
  }
  void Set(std::vector<std::string> addresses) {
    {
      std::lock_guard lock(mutex_);
      addresses_ = std::move(addresses);
    }
    Notice();
  }
  // A notice that changes nothing in the list (another family's address, a lost notice).
  void Notice() {
    if (TChangeSignal* signal = Signal()) signal->Raise();
  }
  void Fail() {
    std::lock_guard lock(mutex_);
    failing_ = true;
  }
  int Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  void Watch(TChangeSignal& changes) override {
    std::lock_guard lock(mutex_);
    if (watchable_) signal_ = &changes;
  }
  bool Watched() const override {
    std::lock_guard lock(mutex_);
    return signal_ != nullptr && !watch_failed_;
  }
  // The routing socket breaks: no more notices, and the watcher hears of it once.
  void FailWatch() {
    TChangeSignal* signal = Signal();
    {
      std::lock_guard lock(mutex_);
      watch_failed_ = true;
    }
    if (signal) signal->Raise();
  }

 private:
  TChangeSignal* Signal() {
    std::lock_guard lock(mutex_);
    return watch_failed_ ? nullptr : signal_;
  }

  const bool watchable_;
  mutable std::mutex mutex_;
  std::vector<std::string> addresses_;
  bool failing_ = false;
  int calls_ = 0;
  TChangeSignal* signal_ = nullptr;
  bool watch_failed_ = false;
};

// One report as the main window would have received it.
struct TReport {
  std::string Kind;  // "Notify", "ShowAddress", "UpdateAll"
  std::string Text;
  std::string Title;
  int NoticeKind = 0;

  bool operator==(const TReport&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const TReport& report) {
    return out << report.Kind << "(\"" << Cp1251ToUtf8(report.Text) << "\", \""
               << Cp1251ToUtf8(report.Title) << "\", " << report.NoticeKind << ")";
  }
};

// The monitor's texts (UTF-8 here) that more than one test spells out.
inline const std::string kStarting = "! Начинаем обновление...";
inline const std::string kUnavailableNotice =
    "Обнаружен модем в режиме роутера или локальный прокси-сервер, или вы отключились от "
    "Интренета - IP адрес недоступен!";
inline const std::string kUnavailableLine =
    "обнаружен модем в режиме роутера или локальный прокси-сервер, или вы отключились от "
    "Интернета! <a href=\"getip\">Узнать</a> IP адрес<br>Можете сразу нажать кнопку "
    "\"Обновить\".";

inline TReport Notice(const std::string& utf8) {
  return {"Notify", Utf8ToCp1251(utf8), Utf8ToCp1251("Информация"), 1};
}
inline TReport AddressLine(const std::string& utf8) {
  return {"ShowAddress", Utf8ToCp1251(utf8), "", 0};
}
inline TReport UpdateRun() { return {"UpdateAll", "", "", 0}; }

// Records what reaches the main window, and the start of each update run; called on the draining
// (test) thread only.
class TRecordingReports : public TReports {
 public:
  void Notify(const std::string& text, const std::string& title, int kind) override {
    seen_.push_back({"Notify", text, title, kind});
  }
  void ShowAddress(const std::string& text) override {
    seen_.push_back({"ShowAddress", text, "", 0});
  }
  void SetDomainStatus(int, const std::string&) override {
    throw std::logic_error("the monitor sets no domain status");
  }
  // The start of an update run, which the monitor posts in order with its reports.
  void UpdateAll() {
    seen_.push_back({"UpdateAll", "", "", 0});
    if (FailUpdateAll) throw std::runtime_error("update run failed");
  }

  // What arrived since the last call.
  std::vector<TReport> Take() { return std::exchange(seen_, {}); }

  bool FailUpdateAll = false;

 private:
  std::vector<TReport> seen_;
};

// Everything the monitor and the periodic update work with, as fakes.
struct TMonitorWorld {
  TMonitorWorld() = default;
  // `watchedAddresses`: the local addresses tell of their changes, as with a routing socket.
  explicit TMonitorWorld(bool watchedAddresses) : Local(watchedAddresses) {}

  TScratchDir Dir;
  TMemoryAutostart Autostart;
  TSettingsHandler Settings{Dir.Path(), Dir.File("pelmiro"), Autostart};
  TAddressState Address;
  TQueuedMainThread MainThread;
  TRecordingReports Reports;
  TScriptedAddresses Local;
  TFakeClock Clock;
  TMonitorContext Context{
      Settings, Address, MainThread, Reports, Local, Clock, [this] { Reports.UpdateAll(); }};

  // Runs what the threads handed over and returns the reports it made.
  std::vector<TReport> Drain() {
    MainThread.Drain();
    return Reports.Take();
  }
};

}  // namespace pelmiro::test
