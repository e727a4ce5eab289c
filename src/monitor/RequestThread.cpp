#include "monitor/RequestThread.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "common/Texts.h"
#include "monitor/AddressFinder.h"

namespace pelmiro {

TRequestThread::TRequestThread(const TMonitorContext& ctx, TRouterUpdateThread& router,
                               std::string firstFound)
    : ctx_(ctx), router_(router), last_found_(std::move(firstFound)) {}

void TRequestThread::RunCycle() {
  const std::string found = FindLocalAddress(ctx_.Local, Patterns());
  if (found.empty()) {
    if (!unavailable_shown_) EnterUnavailable();
    return;
  }
  const std::string lastFound = std::exchange(last_found_, found);
  if (!ctx_.Address.CurrentIp().empty()) {
    // A known address (the first showing's, a worker's, the address query's) stands, but while
    // watching, a local address other than the last one found is a change of the machine's own
    // address, however quickly the one replaced the other. (CurrentIp is no measure of that: the
    // workers and the address query write it too.) While unavailable, the address the service
    // gave holds until no local address is found.
    if (!unavailable_shown_ && !lastFound.empty() && lastFound != found) {
      AddressChanged(lastFound, found);
    }
    return;
  }
  ctx_.Address.IpFromServer = false;
  unavailable_shown_ = false;
  router_.Pause();
  AddressFound(found);
}

void TRequestThread::EnterUnavailable() {
  // Read once, so that the notice and the address line agree.
  const bool router = ctx_.Settings.ModemRouter.load();
  PostNotice(router ? text::kNoAddressNotice + text::kNoAddressNoticeRouter
                    : text::kNoAddressNotice);
  PostAddressLine(router ? text::kNoAddressLine + text::kNoAddressLineRouter
                         : text::kNoAddressLine);
  ctx_.Address.IpFromServer = true;
  unavailable_shown_ = true;
  prev_ip_ = ctx_.Address.CurrentIp();
  ctx_.Address.SetCurrentIp(std::string());
  router_.Resume();
}

void TRequestThread::AddressFound(const std::string& found) {
  if (prev_ip_.empty()) {
    ctx_.Address.SetCurrentIp(found);
    PostNotice(text::kFirstAddressNoticeFirst + found + text::kFirstAddressNoticeLast);
    WaitThenUpdate(found);
  } else if (prev_ip_ == found) {
    ctx_.Address.SetCurrentIp(prev_ip_);
    PostAddressLine(found);
    PostNotice(text::kSameAddressNoticeFirst + found + text::kSameAddressNoticeLast);
  } else {
    AddressChanged(prev_ip_, found);
  }
}

void TRequestThread::AddressChanged(const std::string& from, const std::string& found) {
  ctx_.Address.SetCurrentIp(found);
  if (ctx_.Settings.NotifyOnChange.load()) {
    PostNotice(text::kChangedAddressNoticeFirst + from + text::kChangedAddressNoticeMiddle + found +
               text::kChangedAddressNoticeLast);
  }
  WaitThenUpdate(found);
}

void TRequestThread::WaitThenUpdate(const std::string& found) {
  ctx_.Clock.Sleep(kNoticeToUpdate);
  PostAddressLine(found);
  PostUpdateRun();
}

void TRequestThread::Run() {
  try {
    for (;;) {
      // Counted before the cycle reads anything, so that a change while it runs or waits (its
      // own writes of CurrentIp too) brings the next cycle.
      const std::uint64_t seen = ctx_.Address.Changes().Count();
      RunCycle();
      WaitForNextCycle(seen, ctx_.Clock.Now());
    }
  } catch (...) {
    // The addresses could not be listed: the monitor ends here without a word; the address
    // state and the periodic update keep what they hold.
  }
}

void TRequestThread::WaitForNextCycle(std::uint64_t seen, TClock::TimePoint end) {
  TClock& clock = ctx_.Clock;
  if (!ctx_.Local.Watched()) {
    // No change of the local addresses would be told: look every second.
    clock.Sleep(kCyclePause);
    return;
  }
  // Nothing else can change what a cycle finds: the patterns are read once at start, and the
  // settings it reads (ModemRouter, NotifyOnChange) only shape what it says about a change, which
  // it reads when that change comes. A watch that fails raises the changes too, and the next wait
  // is the one above.
  ctx_.Address.Changes().WaitPast(seen, [&clock](auto& lock, auto& raised, const auto& done) {
    return clock.Wait(lock, raised, done);
  });
  // The next cycle runs on the first beat after the change of a cycle every second since `end`:
  // the same cycle at the same moment as without the watch (the ones skipped would have found
  // nothing new), so that what comes and goes between two beats goes unseen here too.
  const auto beats = (clock.Now() - end) / kCyclePause + 1;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(end + beats * kCyclePause - clock.Now());
  if (left > std::chrono::milliseconds::zero()) clock.Sleep(left);
}

std::vector<std::string> TRequestThread::Patterns() const {
  std::lock_guard lock(ctx_.Settings.Lock());
  return ctx_.Settings.AddressPatterns;
}

void TRequestThread::PostNotice(std::string message) {
  TReports& reports = ctx_.Reports;
  ctx_.MainThread.Post([&reports, message = std::move(message)] {
    reports.Notify(message, text::kInfoTitle, nkInformation);
  });
}

void TRequestThread::PostAddressLine(std::string line) {
  TReports& reports = ctx_.Reports;
  ctx_.MainThread.Post([&reports, line = std::move(line)] { reports.ShowAddress(line); });
}

void TRequestThread::PostUpdateRun() { ctx_.MainThread.Post(ctx_.StartRun); }

void StartAddressMonitor(const TMonitorContext& ctx) {
  // Read here, on the thread of the first showing, before anything else can write it.
  std::string firstFound = ctx.Address.CurrentIp();
  ctx.Local.Watch(ctx.Address.Changes());
  std::thread([ctx, firstFound = std::move(firstFound)] {
    // Nothing joins these threads at exit, and the process ends without destroying what they
    // use. Before that, the monitor is this thread's alone, and the periodic update goes with
    // the last of the two threads that use it, should both end (a failed cycle, a failed step).
    auto router = std::make_shared<TRouterUpdateThread>(ctx);
    TRouterUpdateThread::Start(router);
    TRequestThread(ctx, *router, firstFound).Run();
  }).detach();
}

}  // namespace pelmiro
