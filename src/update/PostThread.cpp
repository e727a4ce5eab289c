#include "update/PostThread.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/IpText.h"
#include "common/MarkupText.h"
#include "common/Texts.h"
#include "update/ExchangeError.h"
#include "update/HttpClient.h"
#include "update/ReplyLines.h"
#include "update/UpdateQueue.h"
#include "update/UpdateResult.h"

namespace pelmiro {
namespace {

// How one result is told to the user.
struct TResultReport {
  const std::string& Notice;
  const std::string& Status;
  bool Error;          // the notice's title says "error", its icon too
  bool StoresAddress;  // the service confirmed the address
};

TResultReport ReportFor(TUpdateResult result) {
  switch (result) {
    case urOk:
      return {text::kOkNotice, text::kOkStatus, false, true};
    case urBadPassword:
      return {text::kBadPasswordNotice, text::kBadPasswordStatus, true, false};
    case urTooOften:
      return {text::kTooOftenNotice, text::kTooOftenStatus, true, false};
    case urSameIp:
      return {text::kSameIpNotice, text::kSameIpStatus, false, true};
    case urUnavailable:
      return {text::kUnavailableNotice, text::kUnavailableStatus, true, false};
    case urUnknown:
      break;
  }
  return {text::kUnknownNotice, text::kUnknownStatus, true, false};
}

}  // namespace

void TPostThread::Create(const TUpdateContext& ctx, std::int32_t domainIndex,
                         std::shared_ptr<TUpdateRunState> run) {
  ctx.UpdateQueue.Add(
      [worker = TPostThread(ctx, domainIndex, std::move(run))]() mutable { worker.Execute(); });
}

TPostThread::TPostThread(const TUpdateContext& ctx, std::int32_t domainIndex,
                         std::shared_ptr<TUpdateRunState> run)
    : DomainIndex(domainIndex), ctx_(ctx), run_(std::move(run)) {}

void TPostThread::Execute() noexcept {
  try {
    Run();
  } catch (...) {
    // Only a lack of memory (or of the lock itself) gets here, when even a report could not be
    // handed over: there is nothing left to tell the user with.
  }
}

void TPostThread::Run() {
  const std::lock_guard turn(ctx_.UpdateLock);

  std::string name;
  std::string password;
  if (DomainIndex < 0 ||
      !ctx_.Settings.ReadEntry(static_cast<std::size_t>(DomainIndex), name, password)) {
    return;  // the entry was removed while we waited
  }
  // The list may have been edited while we waited: a record not configured yet is never sent.
  if (name == text::DomainPlaceholder) return;

  std::string reply;
  try {
    reply = ctx_.Http.PostUpdate(name, password);
  } catch (const TBadAnswerError&) {
    return ReportFailure(TUpdateFailure::BadAnswer);
  } catch (const std::exception&) {
    return ReportFailure(TUpdateFailure::Unreachable);
  }
  const std::vector<std::string> lines = SplitReplyLines(reply);
  // An empty reply is what a chain of redirects without end leaves as well.
  if (lines.empty()) return ReportFailure(TUpdateFailure::BadAnswer);
  const TUpdateResult result = ClassifyResponse(lines[0]);

  TReports& reports = ctx_.Reports;
  if (ctx_.Address.IpFromServer) {
    if (lines.size() < 2) return ReportFailure(TUpdateFailure::BadAnswer);
    ctx_.Address.SetCurrentIp(lines[1]);
    // The service's text goes into the address line as text, never as markup of its own, and
    // cut short: the main thread lays out only what it shows.
    ctx_.MainThread.Post([&reports, line = AddressLineText(lines[1]) + text::kQueryLinkSuffix] {
      reports.ShowAddress(line);
    });
  }
  if (lines.size() < 4) return ReportFailure(TUpdateFailure::BadAnswer);

  const TResultReport report = ReportFor(result);
  if (!SaveResult(report.StoresAddress)) return;

  ctx_.MainThread.Post(
      [&reports, notice = report.Notice,
       title = (report.Error ? text::kErrorTitlePrefix : text::kInfoTitlePrefix) + name,
       kind = report.Error ? nkError : nkInformation] { reports.Notify(notice, title, kind); });
  ctx_.MainThread.Post([&reports, index = DomainIndex, status = report.Status] {
    reports.SetDomainStatus(index, status);
  });
}

bool TPostThread::SaveResult(bool storesAddress) {
  // The confirmed address is stored before the save, so one durable write holds everything; the
  // reports follow it, so what they tell is already on disk.
  const std::int32_t previous =
      storesAddress ? ctx_.Settings.PrevIpAddr.exchange(TextToIpAddr(ctx_.Address.CurrentIp())) : 0;
  try {
    ctx_.Settings.Save();
    return true;
  } catch (const std::exception& e) {
    if (storesAddress) ctx_.Settings.PrevIpAddr = previous;  // the store keeps what the file holds
    ReportFailure(TUpdateFailure::NotSaved, e.what());
    return false;
  }
}

void TPostThread::ReportFailure(TUpdateFailure failure, const std::string& error) {
  TReports& reports = ctx_.Reports;
  if (run_->TakeFailureNotice()) {
    ctx_.MainThread.Post([&reports, notice = FailureNotice(failure, error)] {
      reports.Notify(notice, text::kErrorTitle, nkError);
    });
  }
  ctx_.MainThread.Post([&reports, index = DomainIndex,
                        status = FailureStatus(failure, error, ctx_.Clock.LocalTimeOfDay())] {
    reports.SetDomainStatus(index, status);
  });
}

}  // namespace pelmiro
