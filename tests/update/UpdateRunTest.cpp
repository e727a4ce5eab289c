// The update run and its worker against a fake service: what is reported, in which order, what is
// stored and saved, how a failure is told and what it leaves alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "FakeService.h"
#include "ProcessThreads.h"
#include "QueuedMainThread.h"
#include "RecordingReports.h"
#include "ScratchDir.h"
#include "common/AddressState.h"
#include "common/IpText.h"
#include "common/MainThread.h"
#include "common/MarkupText.h"
#include "common/Texts.h"
#include "settings/SettingsHandler.h"
#include "update/HttpClient.h"
#include "update/PostThread.h"
#include "update/UpdateQueue.h"
#include "update/UpdateRun.h"

namespace pelmiro {
namespace {

using test::AddressEvent;
using test::NotifyEvent;
using test::StatusEvent;
using test::TFakeReply;
using test::TFakeRequest;
using test::TFakeService;

// A four-line reply: result, address, an empty line, then a last line. Cases below with only one,
// two or three of these lines end as a bad answer.
const std::string Complete = "UPDATE OK\r\n1.2.3.4\r\n\r\nf1 f2\r\n";

// A failed update's status line at the fake clock's time of day, 14:32.
std::string Failed(const std::string& what) {
  // Fits only the clock set in the fixture's constructor; a test that moves the clock builds its
  // own line, as TheTimeOfDayIsWhenTheUpdateFailed does.
  return "<font color=\"clRed\">" + what + " (14:32)</font>";
}
std::string FailureNoticeEvent(const std::string& text) {
  // Failure notices share one error title with kind nkError, while per-domain results add the
  // domain's name to their titles.
  return NotifyEvent(text, text::kErrorTitle, nkError);
}

class UpdateRunTest : public testing::Test {
 protected:
  UpdateRunTest() {
    settings_.ReplaceEntries({"alpha"}, {"secret"});
    // No confirmed address at the start, so a worker that confirms one changes PrevIpAddr and a
    // failing worker must leave kNoAddress.
    settings_.PrevIpAddr = kNoAddress;
    // The monitor's view of the address; with IpFromServer left as it is, the service's second
    // line does not replace it.
    address_.SetCurrentIp("5.6.7.8");
    clock_.SetTimeOfDay(14, 32);
  }

  void Serve(TFakeService::THandler handler) {
    // Assigning service_ drops the previous fake service, so each Serve starts with a fresh
    // request log; the client is bound to the new one's host and port.
    service_ = std::make_unique<TFakeService>(std::move(handler));
    http_ = std::make_unique<THttpClient>(service_->HostPort());
  }
  void Serve(std::vector<TFakeReply> replies) {
    service_ = std::make_unique<TFakeService>(std::move(replies));
    http_ = std::make_unique<THttpClient>(service_->HostPort());
  }
  // A client of a service that is gone: its port refuses connections.
  void ServeNothing() {
    std::string hostPort;
    {
      // Started only to learn a port; leaving the block closes the service, so connections to that
      // port are refused.
      TFakeService gone(std::vector<TFakeReply>{});
      hostPort = gone.HostPort();
    }
    // With service_ empty, FinishRun and any service_->... call would dereference null, so tests
    // using ServeNothing wait with DrainUntilReported or RunWorker instead.
    service_.reset();
    http_ = std::make_unique<THttpClient>(hostPort);
  }
  TUpdateContext Context() {
    // Fields in TUpdateContext's order; tests needing another store or main thread build the
    // context themselves.
    return {settings_, update_lock_, address_, main_thread_, reports_, *http_, clock_, queue_};
  }
  // Runs one worker's body here and now, then what it handed to the main thread.
  void RunWorker(int index) {
    // Execute runs the worker on the test thread; Drain then runs the tasks it posted, so Events
    // holds the reports before any check.
    TPostThread(Context(), index).Execute();
    main_thread_.Drain();
  }
  // Waits until the workers of a run have made `exchanges` exchanges and let go of the lock,
  // then runs what they handed over.
  void FinishRun(std::size_t exchanges) {
    // A false result fails the test here, before the lock below is taken.
    ASSERT_TRUE(service_->WaitIdle(exchanges, 20000));
    { const std::lock_guard all_done(update_lock_); }
    main_thread_.Drain();
  }
  // Runs what the workers hand over until `count` status lines other than "updating" have come
  // after event `first`.
  void DrainUntilReported(std::size_t first, std::size_t count) {
    // Recounted on each pass of the loop, since Events grows with every Drain; lines holding the
    // "updating" text are left out of the count.
    const auto reported = [this, first] {
      const auto from = reports_.Events.begin() + static_cast<std::ptrdiff_t>(first);
      return std::count_if(from, reports_.Events.end(), [](const auto& e) {
        return e.starts_with("SetDomainStatus(") &&
               e.find(text::kUpdatingStatus) == std::string::npos;
      });
    };
    while (static_cast<std::size_t>(reported()) < count) {
      // Each pass must see a new task within the wait, or the test fails instead of hanging.
      ASSERT_TRUE(main_thread_.WaitForTask(20000)) << "the run stalled";
      main_thread_.Drain();
    }
    { const std::lock_guard all_done(update_lock_); }
    main_thread_.Drain();
  }
  std::vector<std::string> EventsFrom(std::size_t first) const {
    // `first` must not exceed the number of events; the copy starts at that index.
    return {reports_.Events.begin() + static_cast<std::ptrdiff_t>(first), reports_.Events.end()};
  }
  // Raw bytes, so saves are compared byte for byte, keys and all.
  std::string IniBytes() { return test::ReadFileBytes(settings_.IniPath()); }

  test::TScratchDir dir_;
  test::TMemoryAutostart autostart_;
  // Built after dir_ and autostart_, which it uses; members are constructed in the order they are
  // declared.
  TSettingsHandler settings_{dir_.Path(), dir_.File("pelmiro"), autostart_};
  std::mutex update_lock_;
  TAddressState address_;
  TQueuedMainThread main_thread_;
  test::TRecordingReports reports_;
  test::TFakeClock clock_;
  // Empty until Serve or ServeNothing; tests call one before any worker runs.
  std::unique_ptr<TFakeService> service_;
  std::unique_ptr<THttpClient> http_;
  TUpdateQueue queue_;  // last: its thread stops before what the workers use goes
};

TEST_F(UpdateRunTest, EachResultIsReportedByTheTable) {
  // Per-domain titles: the info or error prefix followed by the domain name.
  const auto info = [](const std::string& name) { return text::kInfoTitlePrefix + name; };
  const auto error = [](const std::string& name) { return text::kErrorTitlePrefix + name; };
  const struct {
    std::string FirstLine;
    std::string Notice;
    std::string Title;
    // Kind 1 goes with the info titles and 3 with the error titles, in every row.
    int Kind;
    std::string Status;
    // Whether the result keeps the monitor's address as confirmed; only the UPDATE OK and ERROR
    // SAME IP rows do.
    bool Stored;
  } cases[] = {
      {"UPDATE OK", text::kOkNotice, info("alpha"), 1, text::kOkStatus, true},
      {"ERROR DOMAIN PASSWORD", text::kBadPasswordNotice, error("alpha"), 3,
       text::kBadPasswordStatus, false},
      {"ERROR TIMEOUT", text::kTooOftenNotice, error("alpha"), 3, text::kTooOftenStatus, false},
      {"ERROR SAME IP", text::kSameIpNotice, info("alpha"), 1, text::kSameIpStatus, true},
      {"ERROR TEMPORARY UNAVAILABLE", text::kUnavailableNotice, error("alpha"), 3,
       text::kUnavailableStatus, false},
      {"something else", text::kUnknownNotice, error("alpha"), 3, text::kUnknownStatus, false},
  };
  // A fixed seed, so that two saves made after seeding draw the same keys and write the same
  // bytes.
  constexpr std::uint32_t Seed = 20240611;
  for (const auto& c : cases) {
    const std::int32_t stored = c.Stored ? TextToIpAddr("5.6.7.8") : kNoAddress;
    // The file as one save of the store, as the worker leaves it, writes it (the same keys are
    // drawn from the same seed).
    settings_.PrevIpAddr = stored;
    SeedRandom(Seed);
    settings_.Save();
    const std::string expected = IniBytes();

    reports_.Events.clear();
    // Reset after the reference save, so the check below shows that the worker itself set the
    // address.
    settings_.PrevIpAddr = kNoAddress;
    Serve({TFakeReply::Text(200, c.FirstLine + "\r\n1.2.3.4\r\n\r\nf1 f2\r\n")});
    // Reseeded so the worker's save draws the same keys as the reference save at 326.
    SeedRandom(Seed);
    // The save goes through the autostart entry, so its count tells how many saves the worker
    // made.
    const int savesBefore = autostart_.Saves;

    RunWorker(0);

    EXPECT_EQ(reports_.Events, (std::vector<std::string>{NotifyEvent(c.Notice, c.Title, c.Kind),
                                                         StatusEvent(0, c.Status)}))
        << c.FirstLine;
    EXPECT_EQ(settings_.PrevIpAddr, stored) << c.FirstLine;
    // Saved once whatever the result, the confirmed address with the rest.
    EXPECT_EQ(autostart_.Saves - savesBefore, 1) << c.FirstLine;
    EXPECT_EQ(IniBytes(), expected) << c.FirstLine;
    // A fresh handler over the same files shows that what was written loads back to the same
    // address and domain list.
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
    // Loads pelmi.ini into a throwaway store at every hand-over, then forwards the task unchanged.
    void Post(std::function<void()> task) override {
      test::TMemoryAutostart autostart;
      // Folder ends with a path separator, as dir_.Path() does elsewhere in these tests.
      TSettingsHandler onDisk(Folder, Folder + "pelmiro", autostart);
      onDisk.Load();
      PrevIpAddrOnDisk.push_back(onDisk.PrevIpAddr);
      Next.Post(std::move(task));
    }
    // Passed straight through; only posted tasks are looked at.
    bool Invoke(std::function<void()> task) override { return Next.Invoke(std::move(task)); }
    TMainThread& Next;
    std::string Folder;
    std::vector<std::int32_t> PrevIpAddrOnDisk;
  } handOver(main_thread_, dir_.Path());
  Serve({TFakeReply::Text(200, Complete)});

  TPostThread(
      TUpdateContext{settings_, update_lock_, address_, handOver, reports_, *http_, clock_, queue_},
      0)
      .Execute();
  main_thread_.Drain();

  const std::int32_t confirmed = TextToIpAddr("5.6.7.8");
  // Two posts, the notice and the status, and both saw the confirmed address already on disk, so
  // the save came before either report left the worker.
  EXPECT_EQ(handOver.PrevIpAddrOnDisk, (std::vector<std::int32_t>{confirmed, confirmed}));
  EXPECT_EQ(reports_.Events, (std::vector<std::string>{
                                 NotifyEvent(text::kOkNotice, text::kInfoTitlePrefix + "alpha", 1),
                                 StatusEvent(0, text::kOkStatus)}));
}

TEST_F(UpdateRunTest, TheWorkerSendsItsOwnEntry) {
  settings_.ReplaceEntries({"alpha", "my host"}, {"secret", ""});
  Serve({TFakeReply::Text(200, Complete)});
  // Index 1 picks "my host", not "alpha"; the space is sent as %20.
  RunWorker(1);
  const auto requests = service_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Body, "name=my%20host&pass=d41d8cd98f00b204e9800998ecf8427e&action=update");
}

TEST_F(UpdateRunTest, AddressFromTheServiceWhenTheMonitorCannotSeeIt) {
  // The monitor cannot see the address, so the service's second line becomes the current one, is
  // shown first and is stored as confirmed.
  address_.IpFromServer = true;
  Serve({TFakeReply::Text(200, Complete)});

  RunWorker(0);

  EXPECT_EQ(address_.CurrentIp(), "1.2.3.4");
  EXPECT_EQ(reports_.Events, (std::vector<std::string>{
                                 AddressEvent("1.2.3.4" + text::kQueryLinkSuffix),
                                 NotifyEvent(text::kOkNotice, text::kInfoTitlePrefix + "alpha", 1),
                                 StatusEvent(0, text::kOkStatus)}));
  EXPECT_EQ(settings_.PrevIpAddr, TextToIpAddr("1.2.3.4"));
}

TEST_F(UpdateRunTest, SecondLineIgnoredWhileTheMonitorSeesTheAddress) {
  Serve({TFakeReply::Text(200, Complete)});

  RunWorker(0);

  EXPECT_EQ(address_.CurrentIp(), "5.6.7.8");
  EXPECT_EQ(reports_.Events, (std::vector<std::string>{
                                 NotifyEvent(text::kOkNotice, text::kInfoTitlePrefix + "alpha", 1),
                                 StatusEvent(0, text::kOkStatus)}));
  EXPECT_EQ(settings_.PrevIpAddr, TextToIpAddr("5.6.7.8"));
}

TEST_F(UpdateRunTest, ServiceTextInTheAddressLineIsShownAsText) {
  address_.IpFromServer = true;
  // A second line that is markup rather than an address.
  Serve({TFakeReply::Text(200, "UPDATE OK\r\n<a href=x>y</a>\r\n\r\nf\r\n")});

  RunWorker(0);

  // Kept raw in the state; only the shown line is escaped.
  EXPECT_EQ(address_.CurrentIp(), "<a href=x>y</a>");
  ASSERT_FALSE(reports_.Events.empty());
  EXPECT_EQ(reports_.Events[0],
            AddressEvent("&lt;a href=x&gt;y&lt;/a&gt;" + text::kQueryLinkSuffix));
  EXPECT_EQ(settings_.PrevIpAddr, kNoAddress);  // not an address
}

TEST_F(UpdateRunTest, AHugeSecondLineIsCutInTheAddressLineButKeptWhole) {
  address_.IpFromServer = true;
  const std::string head = "UPDATE OK\r\n";
  const std::string tail = "\r\n\r\nf\r\n";
  std::string huge;
  // Adds one digit per pass: the head is 11 bytes and the tail 7, so huge stops at kMaxReplyBytes
  // - 18 and the whole reply is exactly kMaxReplyBytes long.
  while (huge.size() < THttpClient::kMaxReplyBytes - head.size() - tail.size()) {
    huge += std::to_string(huge.size() % 10);
  }
  Serve({TFakeReply::Text(200, head + huge + tail)});

  RunWorker(0);

  // Compared without printing: a diff of megabytes would swamp the report.
  EXPECT_TRUE(address_.CurrentIp() == huge) << address_.CurrentIp().size() << " bytes";
  // Address line, notice and status: the huge line still counts as a success.
  ASSERT_EQ(reports_.Events.size(), 3u);
  // The shown line is cut to kAddressLineMaxChars characters plus the ellipsis and the link
  // suffix.
  ASSERT_LT(reports_.Events[0].size(), 200u);
  EXPECT_EQ(reports_.Events[0], AddressEvent(huge.substr(0, kAddressLineMaxChars) +
                                             text::kEllipsis + text::kQueryLinkSuffix));
  EXPECT_EQ(reports_.Events[2], StatusEvent(0, text::kOkStatus));
}

TEST_F(UpdateRunTest, AFailedExchangeEndsInTheErrorLineAndSavesNothing) {
  TFakeReply silent;  // takes the request, then says nothing with the connection open
  // Stalls after nothing is sent; with the read timeout below, the client gives up as unreachable.
  silent.StallAfter = 0;
  TFakeReply cutShort = TFakeReply::Text(200, Complete);
  // Drops the last 5 bytes of a full reply, so the body ends short of what the reply announces.
  cutShort.Bytes.resize(cutShort.Bytes.size() - 5);
  TFakeReply notHttp;
  notHttp.Bytes = "SSH-2.0-OpenSSH_9.2\r\n";
  TFakeReply notHttpHead;
  // Body text with no HTTP status line in front of it.
  notHttpHead.Bytes = "UPDATE OK\r\n1.2.3.4\r\n\r\nf1 f2\r\n";
  const std::string unreachable = Failed(text::kUnreachableFailure);
  const std::string badAnswer = Failed(text::kBadAnswerFailure);
  const struct {
    const char* Name;
    bool Refused;  // no service at all: the connection is refused
    TFakeReply Reply;
    bool IpFromServer;
    std::string Status;
    std::string Notice;
    std::vector<std::string> Before;  // what was done before the failure showed and stays done
    std::string CurrentIp;
  } cases[] = {
      {"connection refused", true, {}, true, unreachable, text::kUnreachableNotice, {}, "5.6.7.8"},
      {"silence", false, silent, true, unreachable, text::kUnreachableNotice, {}, "5.6.7.8"},
      {"hung up unanswered", false, {}, true, unreachable, text::kUnreachableNotice, {}, "5.6.7.8"},
      {"not HTTP", false, notHttp, true, badAnswer, text::kBadAnswerNotice, {}, "5.6.7.8"},
      {"a reply without a status line",
       false,
       notHttpHead,
       true,
       badAnswer,
       text::kBadAnswerNotice,
       {},
       "5.6.7.8"},
      {"cut short", false, cutShort, true, badAnswer, text::kBadAnswerNotice, {}, "5.6.7.8"},
      {"500",
       false,
       TFakeReply::Text(500, Complete),
       true,
       badAnswer,
       text::kBadAnswerNotice,
       {},
       "5.6.7.8"},
      {"503",
       false,
       TFakeReply::Text(503, "ERROR TEMPORARY UNAVAILABLE\r\n1.2.3.4\r\n\r\nf\r\n"),
       true,
       badAnswer,
       text::kBadAnswerNotice,
       {},
       "5.6.7.8"},
      {"redirects without end",
       false,
       TFakeReply::Redirect(307, "/updater"),
       true,
       badAnswer,
       text::kBadAnswerNotice,
       {},
       "5.6.7.8"},
      {"empty reply",
       false,
       TFakeReply::Text(200, ""),
       true,
       badAnswer,
       text::kBadAnswerNotice,
       {},
       "5.6.7.8"},
      {"one line",
       false,
       TFakeReply::Text(200, "UPDATE OK\r\n"),
       true,
       badAnswer,
       text::kBadAnswerNotice,
       {},
       "5.6.7.8"},
      {"two lines, address from the service",
       false,
       TFakeReply::Text(200, "UPDATE OK\r\n1.2.3.4"),
       true,
       badAnswer,
       text::kBadAnswerNotice,
       {AddressEvent("1.2.3.4" + text::kQueryLinkSuffix)},
       "1.2.3.4"},
      {"three lines",
       false,
       TFakeReply::Text(200, "UPDATE OK\r\n1.2.3.4\r\n\r\n"),
       false,
       badAnswer,
       text::kBadAnswerNotice,
       {},
       "5.6.7.8"},
  };
  for (const auto& c : cases) {
    // Saved fresh each case; a failed worker must leave these bytes untouched.
    settings_.Save();
    const std::string before = IniBytes();
    reports_.Events.clear();
    // Reset each case, because the two-line case leaves the service's address in place.
    address_.SetCurrentIp("5.6.7.8");
    address_.IpFromServer = c.IpFromServer;
    if (c.Refused) {
      ServeNothing();
    } else {
      Serve({c.Reply});
    }
    http_->SetReadTimeout(300);  // the silent service fails the exchange soon

    RunWorker(0);

    // Only the two-line case has something done before the failure: the service's address, shown
    // before the reply is found short.
    std::vector<std::string> expected = c.Before;
    expected.push_back(FailureNoticeEvent(c.Notice));
    expected.push_back(StatusEvent(0, c.Status));
    EXPECT_EQ(reports_.Events, expected) << c.Name;
    EXPECT_EQ(address_.CurrentIp(), c.CurrentIp) << c.Name;
    // No failing case confirms an address.
    EXPECT_EQ(settings_.PrevIpAddr, kNoAddress) << c.Name;
    EXPECT_EQ(IniBytes(), before) << c.Name;  // every save writes fresh keys
    // try_lock succeeds only if the worker let go of the update lock on its failure path too.
    EXPECT_TRUE(update_lock_.try_lock()) << c.Name;
    update_lock_.unlock();
  }
}

TEST_F(UpdateRunTest, AnUnreachableServiceIsToldOncePerRun) {
  settings_.ReplaceEntries({"alpha", "beta", "gamma"}, {"a", "b", "c"});
  settings_.Save();
  const std::string before = IniBytes();
  ServeNothing();

  // The second run shows that the notice is told once per run, not once for good.
  for (int run = 0; run < 2; ++run) {
    const std::size_t first = reports_.Events.size();
    // Returns right after marking the lines; the workers go on behind it.
    UpdateAll(Context());
    // Every line says "updating" again before any worker reports.
    EXPECT_EQ(EventsFrom(first), (std::vector<std::string>{StatusEvent(0, text::kUpdatingStatus),
                                                           StatusEvent(1, text::kUpdatingStatus),
                                                           StatusEvent(2, text::kUpdatingStatus)}));
    // Waits for all three failed status lines, not for the notice.
    DrainUntilReported(first, 3);

    std::vector<std::string> told = EventsFrom(first + 3);
    // One notice for the run, before the first failed line; then each domain's line, in the
    // workers' order.
    ASSERT_EQ(told.size(), 4u) << run;
    EXPECT_EQ(told[0], FailureNoticeEvent(text::kUnreachableNotice)) << run;
    // Sorting from the second element keeps the notice at the front while the three lines, in
    // whatever order they came, are compared.
    std::sort(told.begin() + 1, told.end());
    EXPECT_EQ(told, (std::vector<std::string>{FailureNoticeEvent(text::kUnreachableNotice),
                                              StatusEvent(0, Failed(text::kUnreachableFailure)),
                                              StatusEvent(1, Failed(text::kUnreachableFailure)),
                                              StatusEvent(2, Failed(text::kUnreachableFailure))}))
        << run;
  }
  // Neither run saved, confirmed or replaced any address.
  EXPECT_EQ(IniBytes(), before);
  EXPECT_EQ(settings_.PrevIpAddr, kNoAddress);
  EXPECT_EQ(address_.CurrentIp(), "5.6.7.8");
}

TEST_F(UpdateRunTest, TheTimeOfDayIsWhenTheUpdateFailed) {
  ServeNothing();
  const struct {
    int Hour;
    int Minute;
    std::chrono::minutes Later;
    const char* Shown;
  } cases[] = {
      {0, 0, std::chrono::minutes(0), "00:00"},
      {9, 5, std::chrono::minutes(0), "09:05"},
      {23, 59, std::chrono::minutes(0), "23:59"},
      {23, 59, std::chrono::minutes(2), "00:01"},
  };
  for (const auto& c : cases) {
    reports_.Events.clear();
    clock_.SetTimeOfDay(c.Hour, c.Minute);
    // Two minutes after 23:59 wraps to 00:01; the hour and minute are always shown as two digits
    // each.
    clock_.Advance(c.Later);
    RunWorker(0);
    // A notice and one status line per worker, with no address line, since the exchange never got
    // a reply.
    ASSERT_EQ(reports_.Events.size(), 2u) << c.Shown;
    EXPECT_EQ(reports_.Events[1],
              StatusEvent(0, "<font color=\"clRed\">" + text::kUnreachableFailure + " (" + c.Shown +
                                 ")</font>"));
  }
}

// pelmi.ini as the user can make it: read-only. The program never replaces a file without any
// write bit, whoever runs it (root too), so the mode alone makes the save fail here.
TEST_F(UpdateRunTest, AFailedSaveIsToldInTheLineAndTheNotice) {
  namespace fs = std::filesystem;
  // A folder whose name holds markup and a character the code page has no byte for: the error
  // that names it is shown as text, the character as "?".
  const std::string oddFolder = dir_.File("a<b>&\"\u2713/");
  // The odd folder must exist before its store can save into it.
  fs::create_directory(oddFolder);
  // The notice shows the name with the character the code page lacks as "?".
  const std::string oddShown = dir_.Path() + "a<b>&\"?/pelmi.ini";
  // The status line shows the same text with its markup escaped.
  const std::string oddEscaped = dir_.Path() + "a&lt;b&gt;&amp;&quot;?/pelmi.ini";
  const struct {
    const char* Name;
    std::string Folder;
    bool ReadOnly;         // pelmi.ini
    bool RefuseAutostart;  // the autostart entry cannot be written
    std::string Error;     // as the notice shows it
    std::string Escaped;   // as the status line shows it
  } cases[] = {
      {"read-only pelmi.ini", dir_.Path(), true, false,
       "Unable to write to " + dir_.File("pelmi.ini"),
       "Unable to write to " + dir_.File("pelmi.ini")},
      {"autostart refused", dir_.Path(), false, true, "Failed to set data for 'MorPelmiro'",
       "Failed to set data for 'MorPelmiro'"},
      {"odd folder name", oddFolder, true, false, "Unable to write to " + oddShown,
       "Unable to write to " + oddEscaped},
  };
  for (const auto& c : cases) {
    // A store in the case's folder; the second path and autostart_ are the fixture's.
    TSettingsHandler settings(c.Folder, dir_.File("pelmiro"), autostart_);
    settings.ReplaceEntries({"alpha"}, {"secret"});
    settings.PrevIpAddr = kNoAddress;
    // The autostart entry is written only when it is on, so only the refusing case turns it on.
    settings.Autostart = c.RefuseAutostart;
    // Saved while still writable, to have a file to compare with afterwards.
    settings.Save();
    const std::string before = test::ReadFileBytes(settings.IniPath());
    if (c.ReadOnly) {
      // No write bit for anyone; the worker's save must then fail on mode alone.
      ASSERT_EQ(chmod(settings.IniPath().c_str(), 0444), 0);
    }
    // Set after the reference save, so only the worker's save is refused.
    autostart_.Refuse = c.RefuseAutostart;
    reports_.Events.clear();
    Serve({TFakeReply::Text(200, Complete)});

    TPostThread(TUpdateContext{settings, update_lock_, address_, main_thread_, reports_, *http_,
                               clock_, queue_},
                0)
        .Execute();
    main_thread_.Drain();

    // The success is not told: the address it confirmed is not kept.
    EXPECT_EQ(reports_.Events, (std::vector<std::string>{
                                   FailureNoticeEvent(text::kNotSavedNotice + "\r\n" + c.Error),
                                   StatusEvent(0, Failed(text::kNotSavedFailure + c.Escaped))}))
        << c.Name;
    EXPECT_EQ(settings.PrevIpAddr, kNoAddress) << c.Name;  // the store keeps what the file holds
    EXPECT_EQ(test::ReadFileBytes(settings.IniPath()), before) << c.Name;
    EXPECT_TRUE(update_lock_.try_lock()) << c.Name;
    update_lock_.unlock();
    // Restored for the next case; the second case saves into the same pelmi.ini as the first, so
    // its mode must be writable again.
    autostart_.Refuse = false;
    chmod(settings.IniPath().c_str(), 0600);
  }
}

TEST_F(UpdateRunTest, VanishedEntryEndsTheWorkerWithoutAnExchange) {
  Serve({TFakeReply::Text(200, Complete)});
  // With one entry, index 1 is past the end and -1 is before the start; neither worker exchanges
  // or reports.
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

  // The other worker still sends its own entry, unaffected by the first one's placeholder.
  RunWorker(1);
  const auto requests = service_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].Body.starts_with("name=beta&")) << requests[0].Body;
  EXPECT_EQ(reports_.Events, (std::vector<std::string>{
                                 NotifyEvent(text::kOkNotice, text::kInfoTitlePrefix + "beta", 1),
                                 StatusEvent(1, text::kOkStatus)}));
}

TEST_F(UpdateRunTest, PlaceholderEntriesAreSkipped) {
  settings_.ReplaceEntries({text::DomainPlaceholder}, {text::PasswordPlaceholder});
  Serve({TFakeReply::Text(200, Complete)});
  // Only the placeholder: nothing is marked and no worker reports.
  UpdateAll(Context());
  EXPECT_TRUE(reports_.Events.empty());

  // An empty name is not a placeholder: it is sent like any other.
  settings_.ReplaceEntries({text::DomainPlaceholder, ""}, {text::PasswordPlaceholder, "p"});
  UpdateAll(Context());
  EXPECT_EQ(reports_.Events, std::vector<std::string>{StatusEvent(1, text::kUpdatingStatus)});
  // One exchange, for the empty name.
  FinishRun(1);
  EXPECT_EQ(reports_.Events.back(), StatusEvent(1, text::kOkStatus));
}

TEST_F(UpdateRunTest, TwoDomainsAreMarkedAtOnceAndExchangedOneAfterTheOther) {
  settings_.ReplaceEntries({"alpha", "beta"}, {"a", "b"});
  // A slow service: exchanges that overlapped would show in its count.
  TFakeReply slow = TFakeReply::Text(200, Complete);
  // Each reply waits 50 ms, so exchanges running at once would overlap and raise MaxConcurrent.
  slow.DelayMs = 50;
  Serve({slow});

  UpdateAll(Context());

  // Marked before any worker reports, and nothing waited for.
  EXPECT_EQ(reports_.Events, (std::vector<std::string>{StatusEvent(0, text::kUpdatingStatus),
                                                       StatusEvent(1, text::kUpdatingStatus)}));
  FinishRun(2);

  EXPECT_EQ(service_->MaxConcurrent(), 1);
  // Two "updating" lines, then a notice and a status for each domain.
  ASSERT_EQ(reports_.Events.size(), 6u);
  // The workers' order is not fixed; each reports its notice, then its status.
  const bool alphaFirst = reports_.Events[3] == StatusEvent(0, text::kOkStatus);
  const std::vector<std::pair<int, std::string>> order =
      alphaFirst ? std::vector<std::pair<int, std::string>>{{0, "alpha"}, {1, "beta"}}
                 : std::vector<std::pair<int, std::string>>{{1, "beta"}, {0, "alpha"}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(reports_.Events[2 + 2 * i],
              NotifyEvent(text::kOkNotice, text::kInfoTitlePrefix + order[i].second, 1));
    EXPECT_EQ(reports_.Events[3 + 2 * i], StatusEvent(order[i].first, text::kOkStatus));
  }
  EXPECT_EQ(settings_.PrevIpAddr, TextToIpAddr("5.6.7.8"));
}

TEST_F(UpdateRunTest, ARunStartedTwiceMakesBothExchangesInTurn) {
  TFakeReply ok = TFakeReply::Text(200, Complete);
  ok.DelayMs = 30;
  // The slow first reply gives an unqueued second exchange time to overlap; the second reply is a
  // different result, so the order of the runs shows.
  Serve({ok, TFakeReply::Text(200, "ERROR TIMEOUT\r\n1.2.3.4\r\n\r\nf\r\n")});

  UpdateAll(Context());
  UpdateAll(Context());
  FinishRun(2);

  EXPECT_EQ(service_->MaxConcurrent(), 1);
  // Both marks come first, then the first run's results, then the second's.
  EXPECT_EQ(reports_.Events,
            (std::vector<std::string>{
                StatusEvent(0, text::kUpdatingStatus), StatusEvent(0, text::kUpdatingStatus),
                NotifyEvent(text::kOkNotice, text::kInfoTitlePrefix + "alpha", 1),
                StatusEvent(0, text::kOkStatus),
                NotifyEvent(text::kTooOftenNotice, text::kErrorTitlePrefix + "alpha", 3),
                StatusEvent(0, text::kTooOftenStatus)}));
}

TEST_F(UpdateRunTest, AFailingDomainDoesNotStopTheNextAndTheRunGivesOneFailureNotice) {
  settings_.ReplaceEntries({"broken", "mute", "alpha"}, {"x", "y", "z"});
  Serve([](const TFakeRequest& request, int) {
    // The first domain gets a 503 with an empty body, a bad answer; the second gets no answer at
    // all.
    if (request.Body.starts_with("name=broken&")) return TFakeReply::Text(503, "");
    if (request.Body.starts_with("name=mute&")) return TFakeReply{};  // hangs up unanswered
    return TFakeReply::Text(200, Complete);
  });

  UpdateAll(Context());
  FinishRun(3);

  // Three "updating" lines, then one failure notice, one success notice and three status lines.
  ASSERT_EQ(reports_.Events.size(), 3u + 5u);
  std::vector<std::string> told = EventsFrom(3);
  // The run's one failure notice tells whichever failure came first.
  const auto failureNotice = [](const std::string& event) {
    return event == FailureNoticeEvent(text::kBadAnswerNotice) ||
           event == FailureNoticeEvent(text::kUnreachableNotice);
  };
  ASSERT_EQ(std::count_if(told.begin(), told.end(), failureNotice), 1);
  const std::string notice = *std::find_if(told.begin(), told.end(), failureNotice);
  // Sorted on both sides, so the order in which the workers reported does not matter.
  std::sort(told.begin(), told.end());
  std::vector<std::string> expected = {
      notice,
      NotifyEvent(text::kOkNotice, text::kInfoTitlePrefix + "alpha", 1),
      StatusEvent(0, Failed(text::kBadAnswerFailure)),
      StatusEvent(1, Failed(text::kUnreachableFailure)),
      StatusEvent(2, text::kOkStatus),
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(told, expected);
  // The last domain's success confirms the address despite the failures before it.
  EXPECT_EQ(settings_.PrevIpAddr, TextToIpAddr("5.6.7.8"));
}

// However many domains a run has, it adds a thread or two, not one for each of them; the
// exchanges still go one at a time, in the list's order.
TEST_F(UpdateRunTest, ARunOfManyDomainsKeepsToAFewThreads) {
  constexpr int kDomains = 100;
  constexpr int kMostThreads = 16;  // the whole process: this test, the fake service, the run
  std::vector<std::string> names;
  std::vector<std::string> bodies;
  for (int i = 0; i < kDomains; ++i) {
    names.push_back("host" + std::to_string(i));
    bodies.push_back("name=host" + std::to_string(i) + "&");
  }
  settings_.ReplaceEntries(names, std::vector<std::string>(kDomains, "pw"));
  Serve({TFakeReply::Text(200, Complete)});

  UpdateAll(Context());
  // Sampled once after the run starts and again after every wait, so a burst of threads would
  // show.
  int most = test::ProcessThreadCount();
  std::size_t reported = 0;
  while (reported < kDomains) {
    ASSERT_TRUE(main_thread_.WaitForTask(20000)) << "the run stalled";
    most = std::max(most, test::ProcessThreadCount());
    const std::size_t first = reports_.Events.size();
    main_thread_.Drain();
    // Only the newly drained events are scanned, and only final status lines are counted.
    for (std::size_t i = first; i < reports_.Events.size(); ++i) {
      if (reports_.Events[i].starts_with("SetDomainStatus(") &&
          reports_.Events[i].find(text::kUpdatingStatus) == std::string::npos) {
        ++reported;
      }
    }
  }
  { const std::lock_guard all_done(update_lock_); }
  main_thread_.Drain();

  EXPECT_GT(most, 0);
  EXPECT_LE(most, kMostThreads);
  EXPECT_EQ(service_->MaxConcurrent(), 1);
  std::vector<std::string> sent;
  for (const TFakeRequest& request : service_->Requests()) {
    // Keeps each request's "name=hostN&" prefix, enough to tell the domains apart.
    sent.push_back(request.Body.substr(0, request.Body.find('&') + 1));
  }
  // The exchanges went in the list's order, one for each domain.
  EXPECT_EQ(sent, bodies);
  // The last report is the last domain's success.
  EXPECT_EQ(reports_.Events.back(), StatusEvent(kDomains - 1, text::kOkStatus));
}

}  // namespace
}  // namespace pelmiro
