// The update run and its worker against a fake service: what is reported, in which order, what is
// stored and saved, and what a failure leaves alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "FakeService.h"
#include "RecordingReports.h"
#include "ScratchDir.h"
#include "common/AddressState.h"
#include "common/IpText.h"
#include "common/MarkupText.h"
#include "common/Texts.h"
#include "platform/MainThread.h"
#include "platform/QueuedMainThread.h"
#include "settings/SettingsHandler.h"
#include "update/HttpClient.h"
#include "update/PostThread.h"
#include "update/UpdateRun.h"

namespace pelmiro {
namespace {

using test::AddressEvent;
using test::NotifyEvent;
using test::StatusEvent;
using test::TFakeReply;
using test::TFakeRequest;
using test::TFakeService;

const std::string Complete = "UPDATE OK\r\n1.2.3.4\r\n\r\nf1 f2\r\n";

class UpdateRunTest : public testing::Test {
 protected:
  UpdateRunTest() {
    settings_.ReplaceEntries({"alpha"}, {"secret"});
    settings_.PrevIpAddr = NoAddress;
    address_.SetCurrentIp("5.6.7.8");
  }

  void Serve(TFakeService::THandler handler) {
    service_ = std::make_unique<TFakeService>(std::move(handler));
    http_ = std::make_unique<THttpClient>(service_->HostPort());
  }
  void Serve(std::vector<TFakeReply> replies) {
    service_ = std::make_unique<TFakeService>(std::move(replies));
    http_ = std::make_unique<THttpClient>(service_->HostPort());
  }
  TUpdateContext Context() {
    return {settings_, update_lock_, address_, main_thread_, reports_, *http_, clock_};
  }
  // Runs one worker's body here and now, then what it handed to the main thread.
  void RunWorker(int index) {
    TPostThread(Context(), index).Execute();
    main_thread_.Drain();
  }
  // Waits until the workers of a run have made `exchanges` exchanges and let go of the lock,
  // then runs what they handed over.
  void FinishRun(std::size_t exchanges) {
    ASSERT_TRUE(service_->WaitIdle(exchanges, 20000));
    { const std::lock_guard all_done(update_lock_); }
    main_thread_.Drain();
  }
  std::string IniBytes() { return test::ReadFileBytes(settings_.IniPath()); }

  test::TScratchDir dir_;
  test::TMemoryAutostart autostart_;
  TSettingsHandler settings_{dir_.Path(), dir_.File("pelmiro"), autostart_};
  std::mutex update_lock_;
  TAddressState address_;
  TQueuedMainThread main_thread_;
  test::TRecordingReports reports_;
  test::TFakeClock clock_;
  std::unique_ptr<TFakeService> service_;
  std::unique_ptr<THttpClient> http_;
};

TEST_F(UpdateRunTest, EachResultIsReportedByTheTable) {
  const auto info = [](const std::string& name) { return text::InfoTitlePrefix + name; };
  const auto error = [](const std::string& name) { return text::ErrorTitlePrefix + name; };
  const struct {
    std::string FirstLine;
    std::string Notice;
    std::string Title;
    int Kind;
    std::string Status;
    bool Stored;
  } cases[] = {
      {"UPDATE OK", text::OkNotice, info("alpha"), 1, text::OkStatus, true},
      {"ERROR DOMAIN PASSWORD", text::BadPasswordNotice, error("alpha"), 3, text::BadPasswordStatus,
       false},
      {"ERROR TIMEOUT", text::TooOftenNotice, error("alpha"), 3, text::TooOftenStatus, false},
      {"ERROR SAME IP", text::SameIpNotice, info("alpha"), 1, text::SameIpStatus, true},
      {"ERROR TEMPORARY UNAVAILABLE", text::UnavailableNotice, error("alpha"), 3,
       text::UnavailableStatus, false},
      {"something else", text::UnknownNotice, error("alpha"), 3, text::UnknownStatus, false},
  };
  constexpr std::uint32_t Seed = 20240611;
  for (const auto& c : cases) {
    const std::int32_t stored = c.Stored ? TextToIpAddr("5.6.7.8") : NoAddress;
    // The file as one save of the store, as the worker leaves it, writes it (the same keys are
    // drawn from the same seed).
    settings_.PrevIpAddr = stored;
    SeedRandom(Seed);
    settings_.Save();
    const std::string expected = IniBytes();

    reports_.Events.clear();
    settings_.PrevIpAddr = NoAddress;
    Serve({TFakeReply::Text(200, c.FirstLine + "\r\n1.2.3.4\r\n\r\nf1 f2\r\n")});
    SeedRandom(Seed);
    const int savesBefore = autostart_.Saves;

    RunWorker(0);

    EXPECT_EQ(reports_.Events, (std::vector<std::string>{NotifyEvent(c.Notice, c.Title, c.Kind),
                                                         StatusEvent(0, c.Status)}))
        << c.FirstLine;
    EXPECT_EQ(settings_.PrevIpAddr, stored) << c.FirstLine;
    // Saved once whatever the result, the confirmed address with the rest.
    EXPECT_EQ(autostart_.Saves - savesBefore, 1) << c.FirstLine;
    EXPECT_EQ(IniBytes(), expected) << c.FirstLine;
    TSettingsHandler reread(dir_.Path(), dir_.File("pelmiro"), autostart_);
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.PrevIpAddr, stored) << c.FirstLine;
    EXPECT_EQ(reread.Domains, std::vector<std::string>{"alpha"});
  }
}

TEST_F(UpdateRunTest, TheReportsAreHandedOverAfterTheAddressIsSaved) {
  // Looks at the file at the moment each report is handed over, then passes it on.
  struct TFileAtHandOver : TMainThread {
    TFileAtHandOver(TMainThread& next, std::string folder)
        : Next(next), Folder(std::move(folder)) {}
    void Post(std::function<void()> task) override {
      test::TMemoryAutostart autostart;
      TSettingsHandler onDisk(Folder, Folder + "pelmiro", autostart);
      onDisk.Load();
      PrevIpAddrOnDisk.push_back(onDisk.PrevIpAddr);
      Next.Post(std::move(task));
    }
    bool Invoke(std::function<void()> task) override { return Next.Invoke(std::move(task)); }
    TMainThread& Next;
    std::string Folder;
    std::vector<std::int32_t> PrevIpAddrOnDisk;
  } handOver(main_thread_, dir_.Path());
  Serve({TFakeReply::Text(200, Complete)});

  TPostThread(TUpdateContext{settings_, update_lock_, address_, handOver, reports_, *http_, clock_},
              0)
      .Execute();
  main_thread_.Drain();

  const std::int32_t confirmed = TextToIpAddr("5.6.7.8");
  EXPECT_EQ(handOver.PrevIpAddrOnDisk, (std::vector<std::int32_t>{confirmed, confirmed}));
  EXPECT_EQ(reports_.Events, (std::vector<std::string>{
                                 NotifyEvent(text::OkNotice, text::InfoTitlePrefix + "alpha", 1),
                                 StatusEvent(0, text::OkStatus)}));
}

TEST_F(UpdateRunTest, TheWorkerSendsItsOwnEntry) {
  settings_.ReplaceEntries({"alpha", "my host"}, {"secret", ""});
  Serve({TFakeReply::Text(200, Complete)});
  RunWorker(1);
  const auto requests = service_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Body, "name=my%20host&pass=d41d8cd98f00b204e9800998ecf8427e&action=update");
}

TEST_F(UpdateRunTest, AddressFromTheServiceWhenTheMonitorCannotSeeIt) {
  address_.IpFromServer = true;
  Serve({TFakeReply::Text(200, Complete)});

  RunWorker(0);

  EXPECT_EQ(address_.CurrentIp(), "1.2.3.4");
  EXPECT_EQ(reports_.Events, (std::vector<std::string>{
                                 AddressEvent("1.2.3.4" + text::QueryLinkSuffix),
                                 NotifyEvent(text::OkNotice, text::InfoTitlePrefix + "alpha", 1),
                                 StatusEvent(0, text::OkStatus)}));
  EXPECT_EQ(settings_.PrevIpAddr, TextToIpAddr("1.2.3.4"));
}

TEST_F(UpdateRunTest, SecondLineIgnoredWhileTheMonitorSeesTheAddress) {
  Serve({TFakeReply::Text(200, Complete)});

  RunWorker(0);

  EXPECT_EQ(address_.CurrentIp(), "5.6.7.8");
  EXPECT_EQ(reports_.Events, (std::vector<std::string>{
                                 NotifyEvent(text::OkNotice, text::InfoTitlePrefix + "alpha", 1),
                                 StatusEvent(0, text::OkStatus)}));
  EXPECT_EQ(settings_.PrevIpAddr, TextToIpAddr("5.6.7.8"));
}

TEST_F(UpdateRunTest, ServiceTextInTheAddressLineIsShownAsText) {
  address_.IpFromServer = true;
  Serve({TFakeReply::Text(200, "UPDATE OK\r\n<a href=x>y</a>\r\n\r\nf\r\n")});

  RunWorker(0);

  EXPECT_EQ(address_.CurrentIp(), "<a href=x>y</a>");
  ASSERT_FALSE(reports_.Events.empty());
  EXPECT_EQ(reports_.Events[0],
            AddressEvent("&lt;a href=x&gt;y&lt;/a&gt;" + text::QueryLinkSuffix));
  EXPECT_EQ(settings_.PrevIpAddr, NoAddress);  // not an address
}

TEST_F(UpdateRunTest, AHugeSecondLineIsCutInTheAddressLineButKeptWhole) {
  address_.IpFromServer = true;
  const std::string head = "UPDATE OK\r\n";
  const std::string tail = "\r\n\r\nf\r\n";
  std::string huge;
  while (huge.size() < THttpClient::MaxReplyBytes - head.size() - tail.size()) {
    huge += std::to_string(huge.size() % 10);
  }
  Serve({TFakeReply::Text(200, head + huge + tail)});

  RunWorker(0);

  // Compared without printing: a diff of megabytes would swamp the report.
  EXPECT_TRUE(address_.CurrentIp() == huge) << address_.CurrentIp().size() << " bytes";
  ASSERT_EQ(reports_.Events.size(), 3u);
  ASSERT_LT(reports_.Events[0].size(), 200u);
  EXPECT_EQ(reports_.Events[0], AddressEvent(huge.substr(0, AddressLineMaxChars) + text::Ellipsis +
                                             text::QueryLinkSuffix));
  EXPECT_EQ(reports_.Events[2], StatusEvent(0, text::OkStatus));
}

TEST_F(UpdateRunTest, ShortOrFailedExchangesReportAndSaveNothing) {
  const struct {
    const char* Name;
    TFakeReply Reply;
    bool IpFromServer;
    std::vector<std::string> Events;
    std::string CurrentIp;
  } cases[] = {
      {"empty reply", TFakeReply::Text(200, ""), true, {}, "5.6.7.8"},
      {"one line", TFakeReply::Text(200, "UPDATE OK\r\n"), true, {}, "5.6.7.8"},
      // What was done before the reply turned out short stays done.
      {"two lines, address from the service",
       TFakeReply::Text(200, "UPDATE OK\r\n1.2.3.4"),
       true,
       {AddressEvent("1.2.3.4" + text::QueryLinkSuffix)},
       "1.2.3.4"},
      {"three lines", TFakeReply::Text(200, "UPDATE OK\r\n1.2.3.4\r\n\r\n"), false, {}, "5.6.7.8"},
      {"503",
       TFakeReply::Text(503, "ERROR TEMPORARY UNAVAILABLE\r\n1.2.3.4\r\n\r\nf\r\n"),
       true,
       {},
       "5.6.7.8"},
  };
  for (const auto& c : cases) {
    settings_.Save();
    const std::string before = IniBytes();
    reports_.Events.clear();
    address_.SetCurrentIp("5.6.7.8");
    address_.IpFromServer = c.IpFromServer;
    Serve({c.Reply});

    RunWorker(0);

    EXPECT_EQ(reports_.Events, c.Events) << c.Name;
    EXPECT_EQ(address_.CurrentIp(), c.CurrentIp) << c.Name;
    EXPECT_EQ(settings_.PrevIpAddr, NoAddress) << c.Name;
    EXPECT_EQ(IniBytes(), before) << c.Name;  // every save writes fresh keys
    EXPECT_TRUE(update_lock_.try_lock()) << c.Name;
    update_lock_.unlock();
  }
}

TEST_F(UpdateRunTest, UnreachableServiceLeavesEverythingAsItWas) {
  settings_.Save();
  const std::string before = IniBytes();
  {
    TFakeService gone(std::vector<TFakeReply>{});
    http_ = std::make_unique<THttpClient>(gone.HostPort());
  }
  RunWorker(0);  // connection refused
  EXPECT_TRUE(reports_.Events.empty());

  // A service that hangs up without a word, reached through a whole run.
  TFakeReply hangUp;
  Serve({hangUp});
  UpdateAll(Context());
  FinishRun(1);

  EXPECT_EQ(reports_.Events, std::vector<std::string>{StatusEvent(0, text::UpdatingStatus)});
  EXPECT_EQ(IniBytes(), before);
  EXPECT_EQ(settings_.PrevIpAddr, NoAddress);
  EXPECT_EQ(address_.CurrentIp(), "5.6.7.8");
}

TEST_F(UpdateRunTest, FailedSaveEndsTheWorkerQuietly) {
  settings_.Autostart = true;
  autostart_.Refuse = true;
  Serve({TFakeReply::Text(200, Complete)});

  RunWorker(0);

  EXPECT_TRUE(reports_.Events.empty());
  // The store keeps the address the file holds.
  EXPECT_EQ(settings_.PrevIpAddr, NoAddress);
  EXPECT_TRUE(update_lock_.try_lock());
  update_lock_.unlock();
}

TEST_F(UpdateRunTest, VanishedEntryEndsTheWorkerWithoutAnExchange) {
  Serve({TFakeReply::Text(200, Complete)});
  RunWorker(1);
  RunWorker(-1);
  EXPECT_TRUE(reports_.Events.empty());
  EXPECT_TRUE(service_->Requests().empty());
}

TEST_F(UpdateRunTest, AWorkerWhoseEntryBecameThePlaceholderSendsNothing) {
  settings_.ReplaceEntries({"alpha", "beta"}, {"a", "b"});
  settings_.Save();
  const std::string before = IniBytes();
  Serve({TFakeReply::Text(200, Complete)});

  // The list was edited after the run began: when the first worker's turn comes, its entry is
  // the placeholder.
  settings_.ReplaceEntries({text::DomainPlaceholder, "beta"}, {text::PasswordPlaceholder, "b"});
  RunWorker(0);

  EXPECT_TRUE(service_->Requests().empty());
  EXPECT_TRUE(reports_.Events.empty());
  EXPECT_EQ(IniBytes(), before);  // not saved either

  RunWorker(1);
  const auto requests = service_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].Body.starts_with("name=beta&")) << requests[0].Body;
  EXPECT_EQ(reports_.Events, (std::vector<std::string>{
                                 NotifyEvent(text::OkNotice, text::InfoTitlePrefix + "beta", 1),
                                 StatusEvent(1, text::OkStatus)}));
}

TEST_F(UpdateRunTest, PlaceholderEntriesAreSkipped) {
  settings_.ReplaceEntries({text::DomainPlaceholder}, {text::PasswordPlaceholder});
  Serve({TFakeReply::Text(200, Complete)});
  UpdateAll(Context());
  EXPECT_TRUE(reports_.Events.empty());

  // An empty name is not a placeholder: it is sent like any other.
  settings_.ReplaceEntries({text::DomainPlaceholder, ""}, {text::PasswordPlaceholder, "p"});
  UpdateAll(Context());
  EXPECT_EQ(reports_.Events, std::vector<std::string>{StatusEvent(1, text::UpdatingStatus)});
  FinishRun(1);
  EXPECT_EQ(reports_.Events.back(), StatusEvent(1, text::OkStatus));
}

TEST_F(UpdateRunTest, TwoDomainsAreMarkedAtOnceAndExchangedOneAfterTheOther) {
  settings_.ReplaceEntries({"alpha", "beta"}, {"a", "b"});
  // A slow service: exchanges that overlapped would show in its count.
  TFakeReply slow = TFakeReply::Text(200, Complete);
  slow.DelayMs = 50;
  Serve({slow});

  UpdateAll(Context());

  // Marked before any worker reports, and nothing waited for.
  EXPECT_EQ(reports_.Events, (std::vector<std::string>{StatusEvent(0, text::UpdatingStatus),
                                                       StatusEvent(1, text::UpdatingStatus)}));
  FinishRun(2);

  EXPECT_EQ(service_->MaxConcurrent(), 1);
  ASSERT_EQ(reports_.Events.size(), 6u);
  // The workers' order is not fixed; each reports its notice, then its status.
  const bool alphaFirst = reports_.Events[3] == StatusEvent(0, text::OkStatus);
  const std::vector<std::pair<int, std::string>> order =
      alphaFirst ? std::vector<std::pair<int, std::string>>{{0, "alpha"}, {1, "beta"}}
                 : std::vector<std::pair<int, std::string>>{{1, "beta"}, {0, "alpha"}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(reports_.Events[2 + 2 * i],
              NotifyEvent(text::OkNotice, text::InfoTitlePrefix + order[i].second, 1));
    EXPECT_EQ(reports_.Events[3 + 2 * i], StatusEvent(order[i].first, text::OkStatus));
  }
  EXPECT_EQ(settings_.PrevIpAddr, TextToIpAddr("5.6.7.8"));
}

TEST_F(UpdateRunTest, ARunStartedTwiceMakesBothExchangesInTurn) {
  TFakeReply ok = TFakeReply::Text(200, Complete);
  ok.DelayMs = 30;
  Serve({ok, TFakeReply::Text(200, "ERROR TIMEOUT\r\n1.2.3.4\r\n\r\nf\r\n")});

  UpdateAll(Context());
  UpdateAll(Context());
  FinishRun(2);

  EXPECT_EQ(service_->MaxConcurrent(), 1);
  EXPECT_EQ(reports_.Events,
            (std::vector<std::string>{
                StatusEvent(0, text::UpdatingStatus), StatusEvent(0, text::UpdatingStatus),
                NotifyEvent(text::OkNotice, text::InfoTitlePrefix + "alpha", 1),
                StatusEvent(0, text::OkStatus),
                NotifyEvent(text::TooOftenNotice, text::ErrorTitlePrefix + "alpha", 3),
                StatusEvent(0, text::TooOftenStatus)}));
}

TEST_F(UpdateRunTest, AFailingDomainDoesNotStopTheNext) {
  settings_.ReplaceEntries({"broken", "alpha"}, {"x", "y"});
  Serve([](const TFakeRequest& request, int) {
    if (request.Body.starts_with("name=broken&")) return TFakeReply::Text(503, "");
    return TFakeReply::Text(200, Complete);
  });

  UpdateAll(Context());
  FinishRun(2);

  EXPECT_EQ(reports_.Events,
            (std::vector<std::string>{
                StatusEvent(0, text::UpdatingStatus), StatusEvent(1, text::UpdatingStatus),
                NotifyEvent(text::OkNotice, text::InfoTitlePrefix + "alpha", 1),
                StatusEvent(1, text::OkStatus)}));
}

}  // namespace
}  // namespace pelmiro
