#include "update/PostThread.h"

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/IpText.h"
#include "common/MarkupText.h"
#include "common/Texts.h"
#include "update/HttpClient.h"
#include "update/ReplyLines.h"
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
      return {text::OkNotice, text::OkStatus, false, true};
    case urBadPassword:
      return {text::BadPasswordNotice, text::BadPasswordStatus, true, false};
    case urTooOften:
      return {text::TooOftenNotice, text::TooOftenStatus, true, false};
    case urSameIp:
      return {text::SameIpNotice, text::SameIpStatus, false, true};
    case urUnavailable:
      return {text::UnavailableNotice, text::UnavailableStatus, true, false};
    case urUnknown:
      break;
  }
  return {text::UnknownNotice, text::UnknownStatus, true, false};
}

}  // namespace

void TPostThread::Create(const TUpdateContext& ctx, std::int32_t domainIndex,
                         std::shared_ptr<TUpdateRunState> run) {
  auto worker = std::make_unique<TPostThread>(ctx, domainIndex, std::move(run));
  std::thread([worker = std::move(worker)] { worker->Execute(); }).detach();
}

TPostThread::TPostThread(const TUpdateContext& ctx, std::int32_t domainIndex,
                         std::shared_ptr<TUpdateRunState> run)
    : DomainIndex(domainIndex), ctx_(ctx), run_(std::move(run)) {}

void TPostThread::Execute() noexcept {
  try {
    Run();
  } catch (...) {
    // A failed exchange or save: the line keeps "updating", nobody is told.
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

  const std::vector<std::string> lines = SplitReplyLines(ctx_.Http.PostUpdate(name, password));
  if (lines.empty()) return;
  const TUpdateResult result = ClassifyResponse(lines[0]);

  TReports& reports = ctx_.Reports;
  if (ctx_.Address.IpFromServer) {
    if (lines.size() < 2) return;
    ctx_.Address.SetCurrentIp(lines[1]);
    // The service's text goes into the address line as text, never as markup of its own, and
    // cut short: the main thread lays out only what it shows.
    ctx_.MainThread.Post([&reports, line = AddressLineText(lines[1]) + text::QueryLinkSuffix] {
      reports.ShowAddress(line);
    });
  }
  if (lines.size() < 4) return;

  const TResultReport report = ReportFor(result);
  if (report.StoresAddress) {
    // The confirmed address is stored before the save, so one durable write holds everything;
    // the reports follow it, so what they tell is already on disk.
    const std::int32_t previous =
        ctx_.Settings.PrevIpAddr.exchange(TextToIpAddr(ctx_.Address.CurrentIp()));
    try {
      ctx_.Settings.Save();
    } catch (...) {
      ctx_.Settings.PrevIpAddr = previous;  // the store keeps what the file holds
      throw;
    }
  } else {
    ctx_.Settings.Save();
  }

  ctx_.MainThread.Post(
      [&reports, notice = report.Notice,
       title = (report.Error ? text::ErrorTitlePrefix : text::InfoTitlePrefix) + name,
       kind = report.Error ? nkError : nkInformation] { reports.Notify(notice, title, kind); });
  ctx_.MainThread.Post([&reports, index = DomainIndex, status = report.Status] {
    reports.SetDomainStatus(index, status);
  });
}

}  // namespace pelmiro
