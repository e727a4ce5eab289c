#include "monitor/RequestThread.h"

#include <memory>
#include <mutex>
#include <thread>

#include "common/Texts.h"
#include "monitor/AddressFinder.h"

namespace pelmiro {

TRequestThread::TRequestThread(const TMonitorContext& ctx, TRouterUpdateThread& router)
    : ctx_(ctx), router_(router) {}

void TRequestThread::RunCycle() {
  const std::string found = FindLocalAddress(ctx_.Local, Patterns());
  if (found.empty()) {
    if (!unavailable_shown_) EnterUnavailable();
    return;
  }
  // A known address (the first showing's, a worker's, the address query's) is left alone: a
  // change is noticed only through a cycle that found none.
  if (!ctx_.Address.CurrentIp().empty()) return;
  ctx_.Address.IpFromServer = false;
  unavailable_shown_ = false;
  router_.Pause();
  AddressFound(found);
}

void TRequestThread::EnterUnavailable() {
  // Read once, so that the notice and the address line agree.
  const bool router = ctx_.Settings.ModemRouter.load();
  PostNotice(router ? text::NoAddressNotice + text::NoAddressNoticeRouter : text::NoAddressNotice);
  PostAddressLine(router ? text::NoAddressLine + text::NoAddressLineRouter : text::NoAddressLine);
  ctx_.Address.IpFromServer = true;
  unavailable_shown_ = true;
  prev_ip_ = ctx_.Address.CurrentIp();
  ctx_.Address.SetCurrentIp(std::string());
  router_.Resume();
}

void TRequestThread::AddressFound(const std::string& found) {
  if (prev_ip_.empty()) {
    ctx_.Address.SetCurrentIp(found);
    PostNotice(text::FirstAddressNoticeFirst + found + text::FirstAddressNoticeLast);
  } else if (prev_ip_ == found) {
    ctx_.Address.SetCurrentIp(prev_ip_);
    PostAddressLine(found);
    PostNotice(text::SameAddressNoticeFirst + found + text::SameAddressNoticeLast);
    return;
  } else {
    ctx_.Address.SetCurrentIp(found);
    if (ctx_.Settings.NotifyOnChange.load()) {
      PostNotice(text::ChangedAddressNoticeFirst + prev_ip_ + text::ChangedAddressNoticeMiddle +
                 found + text::ChangedAddressNoticeLast);
    }
  }
  ctx_.Clock.Sleep(NoticeToUpdate);
  PostAddressLine(found);
  PostUpdateRun();
}

void TRequestThread::Run() {
  try {
    for (;;) {
      RunCycle();
      ctx_.Clock.Sleep(CyclePause);
    }
  } catch (...) {
    // The addresses could not be listed: the monitor ends here without a word; the address
    // state and the periodic update keep what they hold.
  }
}

std::vector<std::string> TRequestThread::Patterns() const {
  std::lock_guard lock(ctx_.Settings.Lock());
  return ctx_.Settings.AddressPatterns;
}

void TRequestThread::PostNotice(std::string message) {
  TReports& reports = ctx_.Reports;
  ctx_.MainThread.Post([&reports, message = std::move(message)] {
    reports.Notify(message, text::InfoTitle, nkInformation);
  });
}

void TRequestThread::PostAddressLine(std::string line) {
  TReports& reports = ctx_.Reports;
  ctx_.MainThread.Post([&reports, line = std::move(line)] { reports.ShowAddress(line); });
}

void TRequestThread::PostUpdateRun() { ctx_.MainThread.Post(ctx_.StartRun); }

void StartAddressMonitor(const TMonitorContext& ctx) {
  std::thread([ctx] {
    // Nothing joins these threads at exit, and the process ends without destroying what they
    // use. Before that, the monitor is this thread's alone, and the periodic update goes with
    // the last of the two threads that use it, should both end (a failed cycle, a failed step).
    auto router = std::make_shared<TRouterUpdateThread>(ctx);
    TRouterUpdateThread::Start(router);
    TRequestThread(ctx, *router).Run();
  }).detach();
}

}  // namespace pelmiro
