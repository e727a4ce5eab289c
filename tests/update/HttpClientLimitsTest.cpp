// The client against hostile services: responses without end, heads too large, slow drips. Every
// one of them must end the exchange with an error, and soon: the client holds the update lock or
// the window while it waits.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "FakeService.h"
#include "common/Errors.h"
#include "update/HttpClient.h"

namespace pelmiro {
namespace {

using test::TFakeReply;
using test::TFakeRequest;
using test::TFakeService;

TFakeReply Raw(std::string bytes, std::string repeat = {}) {
  TFakeReply reply;
  reply.Bytes = std::move(bytes);
  reply.Repeat = std::move(repeat);
  return reply;
}

std::string Repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

std::string ManyHeaderLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "X-" + std::to_string(i) + ": v\r\n";
  return lines;
}

TEST(HttpClientLimits, HostileResponsesFailTheExchange) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  const struct {
    const char* Name;
    TFakeReply Reply;
  } cases[] = {
      {"a 1 MiB header line",
       Raw(ok + "X-Long: " + std::string(1024 * 1024, 'a') + "\r\nContent-Length: 2\r\n\r\nok")},
      {"a 1 MiB status line", Raw("HTTP/1.1 200 " + std::string(1024 * 1024, 'O') + "\r\n\r\n")},
      {"10 000 header lines", Raw(ok + ManyHeaderLines(10000) + "Content-Length: 2\r\n\r\nok")},
      {"a head just over the limit",
       Raw(ok + "X: " + std::string(THttpClient::kMaxHeadBytes, 'a') + "\r\n\r\n")},
      {"header lines without end", Raw(ok, "X-More: v\r\n")},
      {"chunks without end", Raw(chunked, Repeated("1\r\nx\r\n", 1000))},
      {"a chunk size line without end", Raw(chunked + "1", Repeated("0", 1024))},
      {"a chunk extension without end", Raw(chunked + "1;ext=", Repeated("a", 1024))},
      {"a trailer without end", Raw(chunked + "1\r\nx\r\n0\r\n", "X-Trailer: v\r\n")},
      {"a body without end", Raw(ok + "Connection: close\r\n\r\n", std::string(4096, 'x'))},
      {"a length over the limit, body never sent",
       Raw(ok + "Content-Length: " + std::to_string(THttpClient::kMaxReplyBytes + 1) + "\r\n\r\n")},
      {"a chunk over the limit", Raw(chunked + "100001\r\n", std::string(4096, 'x'))},
      {"a protocol switch", Raw("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\nUPDATE OK")},
      {"a negative length", Raw(ok + "Content-Length: -1\r\n\r\nUPDATE OK")},
      {"two different lengths",
       Raw(ok + "Content-Length: 2\r\nContent-Length: 9\r\n\r\nUPDATE OK")},
  };
  for (const auto& c : cases) {
    TFakeService service({c.Reply});
    THttpClient client(service.HostPort());
    // Far from the time-outs: what ends these exchanges is a limit on what the client holds.
    client.SetReadTimeout(20000);
    client.SetDeadline(20000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client.PostUpdate("a", "b"), TPelmiroError) << c.Name;
    EXPECT_THROW(client.QueryAddress(), TPelmiroError) << c.Name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.Name;
  }
}

TEST(HttpClientLimits, InterimAnswersWithoutEndStopAtTheDeadline) {
  TFakeService service({Raw({}, "HTTP/1.1 100 Continue\r\n\r\n")});
  THttpClient client(service.HostPort());
  client.SetDeadline(300);
  EXPECT_THROW(client.QueryAddress(), TPelmiroError);
}

TEST(HttpClientLimits, InterimAnswersComeBeforeTheRealOne) {
  const std::string body = "UPDATE OK\r\n1.2.3.4\r\n\r\nx\r\n";
  TFakeService service({Raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: y\r\n\r\n" +
                            TFakeReply::Text(200, body).Bytes)});
  THttpClient client(service.HostPort());
  EXPECT_EQ(client.PostUpdate("a", "b"), body);
}

// Heads as some servers write them: lines ended by LF alone, no reason phrase.
TEST(HttpClientLimits, HeadsWithLineFeedsAloneAndNoReasonAreRead) {
  const std::string body = "UPDATE OK\r\n1.2.3.4\r\n";
  TFakeService service(
      {Raw("HTTP/1.1 200\nContent-Length: " + std::to_string(body.size()) + "\n\n" + body)});
  THttpClient client(service.HostPort());
  EXPECT_EQ(client.PostUpdate("a", "b"), body);
}

TEST(HttpClientLimits, AHeadRightAtTheLimitIsRead) {
  const std::string start = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX: ";
  const std::string end = "\r\n\r\n";
  const std::string filler(THttpClient::kMaxHeadBytes - start.size() - end.size(), 'a');
  TFakeService service({Raw(start + filler + end + "ok")});
  THttpClient client(service.HostPort());
  EXPECT_EQ(client.QueryAddress(), "ok");
}

TEST(HttpClientLimits, ANameIsLookedUpAndEachAddressTried) {
  // "localhost" may give ::1 first, where nobody listens: the client goes on to 127.0.0.1.
  TFakeService service({TFakeReply::Text(200, "1.2.3.4")});
  THttpClient client("localhost:" + std::to_string(service.Port()));
  EXPECT_EQ(client.QueryAddress(), "1.2.3.4");
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].Head.find("\r\nHost: localhost:" + std::to_string(service.Port()) + "\r\n"),
            std::string::npos);
}

// A service that keeps the exchange alive with a byte now and then, never silent long enough for
// the read time-out: only the deadline ends it. The fake records that the client left before it
// had sent everything, so nothing here depends on how fast the machine is.
TEST(HttpClientLimits, ADripFeedEndsAtTheDeadline) {
  const struct {
    const char* Name;
    int ByteIntervalMs;
    int DeadlineMs;  // 0: the program's own settings
  } cases[] = {
      {"short", 100, 500},
      // A byte every 1.5 s would hold this 21-byte exchange for 31.5 s; 10 s end it.
      {"the program's settings", 1500, 0},
  };
  for (const auto& c : cases) {
    TFakeReply drip;
    drip.Bytes = "HTTP/1.0 200 OK\r\n\r\nOK";
    drip.ByteIntervalMs = c.ByteIntervalMs;
    TFakeService service({drip});
    THttpClient client(service.HostPort());
    if (c.DeadlineMs > 0) client.SetDeadline(c.DeadlineMs);

    EXPECT_THROW(client.QueryAddress(), TPelmiroError) << c.Name;

    ASSERT_TRUE(service.WaitIdle(1, 30000)) << c.Name;
    const auto connections = service.Connections();
    ASSERT_EQ(connections.size(), 1u) << c.Name;
    EXPECT_TRUE(connections[0].PeerClosedEarly) << c.Name;
    EXPECT_LT(connections[0].BytesSent, drip.Bytes.size()) << c.Name;
  }
}

TEST(HttpClientLimits, TheDeadlineCoversEveryRedirect) {
  // Each hop answers quickly enough on its own; 15 of them together do not fit the deadline.
  TFakeService service([](const TFakeRequest&, int index) {
    TFakeReply reply = TFakeReply::Redirect(307, "/r" + std::to_string(index));
    reply.DelayMs = 200;
    return reply;
  });
  THttpClient client(service.HostPort());
  client.SetReadTimeout(1000);
  client.SetDeadline(1000);

  EXPECT_THROW(client.PostUpdate("a", "b"), TPelmiroError);

  EXPECT_TRUE(service.WaitIdle(1, 10000));
  EXPECT_LT(service.Requests().size(), 15u);
}

TEST(HttpClientLimits, ASlowButSteadyReplyWithinTheDeadlineIsRead) {
  TFakeReply slow = TFakeReply::Text(200, "UPDATE OK");
  slow.ByteIntervalMs = 10;
  TFakeService service({slow});
  THttpClient client(service.HostPort());
  client.SetReadTimeout(1000);
  EXPECT_EQ(client.PostUpdate("a", "b"), "UPDATE OK");
}

}  // namespace
}  // namespace pelmiro
