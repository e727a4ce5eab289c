// Name lookups of the client in a network of the test's own, where the name server never answers:
// a lookup that overruns its exchange's limits holds up no other exchange, and no client waits
// for it to end.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FakeService.h"
#include "PrivateNetwork.h"
#include "common/Errors.h"
#include "update/HttpClient.h"

namespace pelmiro {
namespace {

using test::TFakeReply;
using test::TFakeRequest;
using test::TFakeService;
using test::TPrivateNetwork;
using TSteady = std::chrono::steady_clock;

// Found in /etc/hosts at once.
const std::string HealthyName = "healthy.pelmiro.test";
// Asked of the name server, which never answers.
const std::string SilentName = "silent.pelmiro.test";
// How long the system's resolver waits for that answer: far longer than any limit of an exchange.
constexpr int LookupSeconds = 30;

std::map<std::string, std::string> PrivateFiles() {
  return {
      {"/etc/nsswitch.conf", "passwd: files\ngroup: files\nhosts: files dns\n"},
      {"/etc/hosts", "127.0.0.1 localhost\n127.0.0.1 " + HealthyName + "\n"},
      {"/etc/resolv.conf",
       "nameserver 127.0.0.1\noptions timeout:" + std::to_string(LookupSeconds) + " attempts:1\n"},
  };
}

// A name server on 127.0.0.1:53 that takes every query, over UDP and TCP, and never answers.
class TSilentNameServer {
 public:
  TSilentNameServer() {
    udp_ = Bound(SOCK_DGRAM);
    tcp_ = Bound(SOCK_STREAM);
    if (listen(tcp_, 16) != 0) throw std::runtime_error("silent name server: listen");
    thread_ = std::thread([this] { Serve(); });
  }
  ~TSilentNameServer() {
    stop_ = true;
    thread_.join();
    for (const int fd : held_) close(fd);
    close(udp_);
    close(tcp_);
  }
  TSilentNameServer(const TSilentNameServer&) = delete;
  TSilentNameServer& operator=(const TSilentNameServer&) = delete;

  int Queries() const { return queries_; }

 private:
  static int Bound(int type) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(53);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("silent name server: cannot bind 127.0.0.1:53");
    }
    return fd;
  }

  void Serve() {
    while (!stop_) {
      pollfd fds[] = {{udp_, POLLIN, 0}, {tcp_, POLLIN, 0}};
      if (poll(fds, 2, 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        char query[512];
        if (recv(udp_, query, sizeof query, 0) > 0) ++queries_;
      }
      if (fds[1].revents & POLLIN) {
        const int fd = accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          held_.push_back(fd);  // open and unanswered
          ++queries_;
        }
      }
    }
  }

  int udp_ = -1;
  int tcp_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> queries_{0};
  std::vector<int> held_;
  std::thread thread_;
};

TSteady::duration Since(TSteady::time_point start) { return TSteady::now() - start; }

// The reply, or the error's text, so that every exchange of the run is judged.
template <typename TExchange>
std::string Outcome(TExchange exchange) {
  try {
    return exchange();
  } catch (const TPelmiroError& e) {
    return std::string("error: ") + e.what();
  }
}

// One client serves the exchanges of every domain of a run, one after another. A redirect to a
// name that the name server never answers fails its own exchange at its own limit; the
// exchanges after it, with the service found by a name in /etc/hosts, go on as ever.
TEST(HttpClientLookup, ASilentNameServerFailsOnlyTheExchangeThatAskedIt) {
  if (!TPrivateNetwork::Inside()) {
    const TPrivateNetwork::TRun run = TPrivateNetwork::RunCurrentTest(PrivateFiles());
    if (!run.NotMade.empty()) GTEST_SKIP() << "no network namespace of our own: " << run.NotMade;
    EXPECT_TRUE(run.Passed()) << "exit code " << run.ExitCode
                              << (run.Finished ? "" : ", not finished");
    return;
  }

  TSilentNameServer nameServer;
  const std::string reply = "UPDATE OK\r\n127.0.0.1\r\n\r\nx\r\n";
  TFakeService service([&reply](const TFakeRequest&, int index) {
    if (index == 0) return TFakeReply::Redirect(307, "http://" + SilentName + "/updater");
    return TFakeReply::Text(200, reply);
  });
  THttpClient client(HealthyName + ":" + std::to_string(service.Port()));

  const auto start = TSteady::now();
  EXPECT_THROW(client.PostUpdate("first", "secret"), TPelmiroError);
  EXPECT_LT(Since(start), std::chrono::milliseconds(THttpClient::kDefaultDeadlineMs));
  EXPECT_GE(nameServer.Queries(), 1) << "the lookup did not reach the silent name server";

  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Outcome([&] { return client.PostUpdate("next", "secret"); }), reply) << i;
    EXPECT_EQ(Outcome([&] { return client.QueryAddress(); }), reply) << i;
  }
  EXPECT_EQ(service.Requests().size(), 7u);

  // A client whose lookup was given up goes at once, not when the lookup ends.
  auto abandoned = std::make_unique<THttpClient>(SilentName);
  abandoned->SetConnectTimeout(200);
  EXPECT_THROW(abandoned->QueryAddress(), TPelmiroError);
  const auto destroyed = TSteady::now();
  abandoned.reset();
  EXPECT_LT(Since(destroyed), std::chrono::seconds(LookupSeconds / 2));

  // Lookups that never end keep their threads, but only so many: past that, a lookup fails at
  // once. Two are running already: the redirect's and the abandoned client's.
  THttpClient impatient(SilentName);
  impatient.SetConnectTimeout(1);
  for (int i = 2; i < THttpClient::kMaxLookupsRunning; ++i) {
    EXPECT_NE(Outcome([&] { return impatient.QueryAddress(); }).find("within 1 ms"),
              std::string::npos)
        << i;
  }
  EXPECT_EQ(Outcome([&] { return client.QueryAddress(); }),
            "error: the host " + HealthyName + " cannot be looked up: " +
                std::to_string(THttpClient::kMaxLookupsRunning) + " lookups are still unanswered");

  TPrivateNetwork::MarkFinished();
}

}  // namespace
}  // namespace pelmiro
