// The client against a fake service on 127.0.0.1: the exact request bytes, the ways a response
// body can arrive, redirects, and every way an exchange fails.
#include "update/HttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "FakeService.h"
#include "common/Errors.h"

namespace pelmiro {
namespace {

using test::TFakeReply;
using test::TFakeRequest;
using test::TFakeService;

// PostUpdate("…", "secret") is expected to send this value in the pass field, so the password
// never goes out as it was given.
const std::string SecretDigest = "5eb65d433a752f20d1da4eb86c784c8a";  // MD5 of "secret"

// These are the exact bytes of an update POST, and Raw() is compared byte for byte, so any change
// of header order, spelling or line ends in the client fails the tests. Content-Length comes from
// the form body's size. For "name=a&pass=" + SecretDigest + "&action=update" that is 12 + 32 + 14
// = 58.
std::string ExpectedPost(const std::string& hostPort, const std::string& target,
                         const std::string& body) {
  return "POST " + target +
         " HTTP/1.0\r\n"
         "Connection: keep-alive\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " +
         std::to_string(body.size()) +
         "\r\n"
         "Host: " +
         hostPort +
         "\r\n"
         "Accept: */*\r\n"
         "Accept-Encoding: identity\r\n"
         "User-Agent: Pelmiro/1.4\r\n"
         "\r\n" +
         body;
}

// A GET is HTTP/1.1 with no Connection, Content-Type or Content-Length. The redirect tests expect
// the same bytes after a 302 or 303, so the follow-up carries no body and no leftover POST header.
std::string ExpectedGet(const std::string& hostPort, const std::string& target) {
  return "GET " + target +
         " HTTP/1.1\r\n"
         "Host: " +
         hostPort +
         "\r\n"
         "Accept: */*\r\n"
         "Accept-Encoding: identity\r\n"
         "User-Agent: Pelmiro/1.4\r\n"
         "\r\n";
}

// A port on 127.0.0.1 that nobody listens on.
int ClosedPort() {
  // Binding to port 0 lets the kernel pick a free port. getsockname reads that port back, and
  // close then leaves it with no listener, so a connect there is refused.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Sets an environment variable for one scope.
class TScopedEnv {
 public:
  // The old value is saved only if the variable was set. The third argument 1 overwrites whatever
  // is there.
  TScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  // The variable is put back as it was: restored if it had a value, removed if it had none.
  ~TScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; every caller here passes a
  // string literal.
  const char* name_;
  // An empty optional means the variable was unset. This differs from a variable set to the empty
  // string.
  std::optional<std::string> old_;
};

TEST(HttpClientRequest, PostIsExactlyTheRequestLineSevenHeadersAndBody) {
  // A proxy named by the environment must not be used.
  const TScopedEnv proxy("http_proxy", "http://127.0.0.1:1");
  // Both proxies point at port 1 on 127.0.0.1. Had the client gone through either one, the fake
  // would not see exactly one request with these bytes.
  const TScopedEnv anyProxy("ALL_PROXY", "http://127.0.0.1:1");
  TFakeService service({TFakeReply::Text(200, "UPDATE OK\r\n1.2.3.4\r\n\r\nx y\r\n")});
  THttpClient client(service.HostPort());

  // The reply is returned whole, blank line and trailing CR LF included: the client does not trim
  // or split the body.
  EXPECT_EQ(client.PostUpdate("my host", "secret"), "UPDATE OK\r\n1.2.3.4\r\n\r\nx y\r\n");

  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The space in "my host" goes out as %20, and the fields come in the order name, pass, action.
  EXPECT_EQ(requests[0].Raw(),
            ExpectedPost(service.HostPort(), "/updater",
                         "name=my%20host&pass=" + SecretDigest + "&action=update"));
}

// The POST says keep-alive, yet the connection count must equal the request count, so the client
// never reuses a connection for a second exchange.
TEST(HttpClientRequest, EveryPostOpensAConnectionOfItsOwn) {
  TFakeService service({TFakeReply::Text(200, "UPDATE OK")});
  THttpClient client(service.HostPort());
  client.PostUpdate("a", "");
  client.PostUpdate("b", "");
  EXPECT_TRUE(service.WaitIdle(2, 5000));
  EXPECT_EQ(service.Requests().size(), 2u);
  EXPECT_EQ(service.Connections().size(), 2u);
}

// There are four headers, and no Content-Length because the GET has no body.
TEST(HttpClientRequest, QueryIsAGetWithFourHeadersAndNoBody) {
  TFakeService service({TFakeReply::Text(200, "1.2.3.4")});
  THttpClient client(service.HostPort());

  EXPECT_EQ(client.QueryAddress(), "1.2.3.4");

  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Raw(), ExpectedGet(service.HostPort(), "/updater"));
}

// Each case is checked through both PostUpdate and QueryAddress. The 204 case builds its reply
// from raw bytes and expects an empty body. "exactly the bound" shows that kMaxReplyBytes bytes
// are still accepted; the failure test uses one byte more.
TEST(HttpClientResponse, BodyArrivesByLengthChunksOrClose) {
  const std::string body = "UPDATE OK\r\n1.2.3.4\r\n\r\nf1 f2\r\n";
  const struct {
    const char* Name;
    TFakeReply Reply;
    std::string Body;
  } cases[] = {
      {"content length", TFakeReply::Text(200, body), body},
      {"chunked", TFakeReply::Chunked(200, body, 3), body},
      {"until close", TFakeReply::UntilClose(200, body), body},
      {"201", TFakeReply::Text(201, body), body},
      {"204", {"HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"}, ""},
      {"empty 200", TFakeReply::Text(200, ""), ""},
      // Never decoded: the bytes are the reply, whatever the coding header says.
      {"coded", TFakeReply::Text(200, "raw bytes", "Content-Encoding: gzip\r\n"), "raw bytes"},
      {"bytes kept", TFakeReply::Text(200, std::string("a\0\xFF\r", 4)),
       std::string("a\0\xFF\r", 4)},
      {"exactly the bound", TFakeReply::Text(200, std::string(THttpClient::kMaxReplyBytes, 'x')),
       std::string(THttpClient::kMaxReplyBytes, 'x')},
  };
  // Each case gets a fresh service and client, so one case's connection state cannot leak into the
  // next.
  for (const auto& c : cases) {
    TFakeService service({c.Reply});
    THttpClient client(service.HostPort());
    EXPECT_EQ(client.PostUpdate("a", "b"), c.Body) << c.Name;
    EXPECT_EQ(client.QueryAddress(), c.Body) << c.Name;
  }
}

// Any status outside 2xx fails whatever its body says, and so does a redirect whose Location is
// not plain http. A reply of kMaxReplyBytes + 1 bytes fails whether it is framed by length, by
// chunks or by close.
TEST(HttpClientFailure, EveryIncompleteExchangeThrows) {
  const std::string longBody(THttpClient::kMaxReplyBytes + 1, 'x');
  TFakeReply stallAfterHead = TFakeReply::Text(200, "UPDATE OK\r\n");
  // Trace: the body "UPDATE OK\r\n" is 11 bytes, so the fake stops 4 bytes before the end, inside
  // the body, and holds the socket open.
  stallAfterHead.StallAfter = stallAfterHead.Bytes.size() - 4;
  TFakeReply silent = TFakeReply::Text(200, "UPDATE OK");
  // StallAfter 0 means the fake accepts the request but sends nothing at all.
  silent.StallAfter = 0;

  const struct {
    const char* Name;
    TFakeReply Reply;
  } cases[] = {
      {"503 whatever its body says", TFakeReply::Text(503, "ERROR TEMPORARY UNAVAILABLE")},
      {"500", TFakeReply::Text(500, "UPDATE OK")},
      {"404", TFakeReply::Text(404, "UPDATE OK")},
      {"401", TFakeReply::Text(401, "UPDATE OK")},
      {"304 without location", TFakeReply::Text(304, "")},
      {"redirect without location", TFakeReply::Text(302, "UPDATE OK")},
      {"redirect to https", TFakeReply::Redirect(302, "https://127.0.0.1:1/updater")},
      {"redirect to ftp", TFakeReply::Redirect(307, "ftp://127.0.0.1:1/updater")},
      {"redirect to nonsense", TFakeReply::Redirect(307, "nosuch://x/")},
      {"silent", silent},
      {"stall inside the body", stallAfterHead},
      {"closed before the length", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"}},
      {"closed inside a chunk",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nshort"}},
      {"not http", {"SSH-2.0-nope\r\n\r\n"}},
      {"too large by length", TFakeReply::Text(200, longBody)},
      {"too large in chunks", TFakeReply::Chunked(200, longBody, 64 * 1024)},
      {"too large until close", TFakeReply::UntilClose(200, longBody)},
  };
  for (const auto& c : cases) {
    TFakeService service({c.Reply});
    THttpClient client(service.HostPort());
    // A 300 ms read time-out keeps the two stalled cases short. The other cases fail as soon as
    // their bytes arrive.
    client.SetReadTimeout(300);
    EXPECT_THROW(client.PostUpdate("a", "b"), TPelmiroError) << c.Name;
    EXPECT_THROW(client.QueryAddress(), TPelmiroError) << c.Name;
  }
}

TEST(HttpClientFailure, RefusedConnectionThrows) {
  THttpClient client("127.0.0.1:" + std::to_string(ClosedPort()));
  EXPECT_THROW(client.PostUpdate("a", "b"), TPelmiroError);
  EXPECT_THROW(client.QueryAddress(), TPelmiroError);
}

TEST(HttpClientFailure, ReadTimeOutCountsFromTheLastByte) {
  // 25 bytes, one every 100 ms, then silence with the socket open. With a 1000 ms read time-out
  // the client must wait through the whole trickle (2.5 s in all) and give up only once the
  // bytes stop. The head goes out byte by byte too: a partial header line counts as life.
  TFakeReply trickle;
  trickle.Bytes = "HTTP/1.0 200 OK\r\n\r\nUPDATE";
  trickle.ByteIntervalMs = 100;
  // All 25 bytes are sent, and then the socket stays open and silent until the client leaves.
  trickle.StallAfter = trickle.Bytes.size();
  TFakeService service({trickle});
  THttpClient client(service.HostPort());
  client.SetReadTimeout(1000);

  EXPECT_THROW(client.PostUpdate("a", "b"), TPelmiroError);

  ASSERT_TRUE(service.WaitIdle(1, 10000));
  const auto connections = service.Connections();
  ASSERT_EQ(connections.size(), 1u);
  // Had the client counted its time-out from the start of the exchange, it would have left after
  // about 1000 ms with roughly 10 bytes sent. PeerClosedEarly would then be true.
  EXPECT_FALSE(connections[0].PeerClosedEarly);
  EXPECT_EQ(connections[0].BytesSent, trickle.Bytes.size());
}

TEST(HttpClientRedirect, After302Or303TheNewRequestIsAGetWithoutBody) {
  // Both codes turn the POST into a GET. Comparing the GET byte for byte also proves that no
  // Cookie header is sent back.
  for (const int status : {302, 303}) {
    // The cookie must not come back either.
    TFakeService service(
        {TFakeReply::Text(status, "moved", "Location: /next\r\nSet-Cookie: a=b\r\n"),
         TFakeReply::Text(200, "UPDATE OK\r\n")});
    THttpClient client(service.HostPort());

    EXPECT_EQ(client.PostUpdate("a", "secret"), "UPDATE OK\r\n") << status;

    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u) << status;
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[1].Raw(), ExpectedGet(service.HostPort(), "/next")) << status;
  }
}

TEST(HttpClientRedirect, OtherCodesRepeatThePostWithItsBody) {
  const std::string body = "name=a&pass=" + SecretDigest + "&action=update";
  // 301 is included: only 302 and 303 change the method, and every other redirect code repeats the
  // POST with the same body and digest.
  for (const int status : {301, 307, 308}) {
    TFakeService service(
        {TFakeReply::Redirect(status, "/again"), TFakeReply::Text(200, "UPDATE OK")});
    THttpClient client(service.HostPort());

    EXPECT_EQ(client.PostUpdate("a", "secret"), "UPDATE OK") << status;

    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u) << status;
    EXPECT_EQ(requests[1].Raw(), ExpectedPost(service.HostPort(), "/again", body)) << status;
  }
}

// A 200 carrying a Location is still followed, and its body "ignored" is dropped.
TEST(HttpClientRedirect, AnyResponseWithALocationIsFollowed) {
  TFakeService service({TFakeReply::Text(200, "ignored", "Location: /there\r\n"),
                        TFakeReply::Text(200, "UPDATE OK")});
  THttpClient client(service.HostPort());
  EXPECT_EQ(client.QueryAddress(), "UPDATE OK");
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Target, "/there");
}

// Trailer fields come after the body and may not change what the head said: a Location there
// must not take the name and the password's digest anywhere else.
TEST(HttpClientRedirect, ALocationInAChunkedTrailerIsNoRedirect) {
  TFakeService elsewhere({TFakeReply::Text(200, "the wrong reply")});
  const std::string body = "UPDATE OK\r\n1.2.3.4\r\n\r\nx y\r\n";
  const struct {
    const char* Name;
    std::string Trailer;
  } cases[] = {
      {"absolute", "Location: http://" + elsewhere.HostPort() + "/updater\r\n"},
      {"relative, among other fields", "X-A: 1\r\nlocation: /elsewhere\r\nX-B: 2\r\n"},
  };
  for (const auto& c : cases) {
    // The body is split into chunks of 7 bytes, with the case's trailer after the last one.
    TFakeService service({TFakeReply::Chunked(200, body, 7, c.Trailer)});
    THttpClient client(service.HostPort());

    EXPECT_EQ(client.PostUpdate("a", "secret"), body) << c.Name;
    EXPECT_EQ(client.QueryAddress(), body) << c.Name;

    // There are two requests, one per call: neither trailer led to a second hop.
    EXPECT_EQ(service.Requests().size(), 2u) << c.Name;
  }
  EXPECT_TRUE(elsewhere.Requests().empty());
}

// Trace: "sub/page?x=1" against /updater gives /sub/page?x=1. "../up#frag" against that gives /up,
// with both the query and the fragment dropped. "/abs" replaces the whole path, so the last reply
// is "done /abs".
TEST(HttpClientRedirect, LocationsAreResolvedAgainstTheAddressAsked) {
  TFakeService service([](const TFakeRequest& request, int) {
    if (request.Target == "/updater") return TFakeReply::Redirect(307, "sub/page?x=1");
    if (request.Target == "/sub/page?x=1") return TFakeReply::Redirect(307, "../up#frag");
    if (request.Target == "/up") return TFakeReply::Redirect(307, "/abs");
    return TFakeReply::Text(200, "done " + request.Target);
  });
  THttpClient client(service.HostPort());
  EXPECT_EQ(client.QueryAddress(), "done /abs");
}

// The Host header follows the new authority, not the address the client was built with.
TEST(HttpClientRedirect, ToAnotherHostTheHostHeaderNamesIt) {
  TFakeService other({TFakeReply::Text(200, "UPDATE OK")});
  TFakeService service({TFakeReply::Redirect(307, "http://" + other.HostPort() + "/updater")});
  THttpClient client(service.HostPort());

  EXPECT_EQ(client.PostUpdate("a", "secret"), "UPDATE OK");

  const auto requests = other.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Raw(), ExpectedPost(other.HostPort(), "/updater",
                                            "name=a&pass=" + SecretDigest + "&action=update"));
}

// user:pw is stripped from the request. The 302 also makes it a GET, so ExpectedGet covers every
// byte.
TEST(HttpClientRedirect, CredentialsInALocationAreNeverSent) {
  TFakeService other({TFakeReply::Text(200, "UPDATE OK")});
  TFakeService service({TFakeReply::Redirect(302, "http://user:pw@" + other.HostPort() + "/x")});
  THttpClient client(service.HostPort());
  EXPECT_EQ(client.PostUpdate("a", "secret"), "UPDATE OK");
  const auto requests = other.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Raw(), ExpectedGet(other.HostPort(), "/x"));
}

// With 14 redirects, the 15th request reaches the 200. With 15, the 15th answer is itself a
// redirect, no 16th request is sent, and PostUpdate returns an empty string rather than throwing.
TEST(HttpClientRedirect, FourteenAreFollowedTheFifteenthEndsWithAnEmptyReply) {
  for (const int redirects : {14, 15}) {
    TFakeService service([redirects](const TFakeRequest&, int index) {
      if (index < redirects) return TFakeReply::Redirect(302, "/r" + std::to_string(index));
      return TFakeReply::Text(200, "the last body");
    });
    THttpClient client(service.HostPort());

    const std::string reply = client.PostUpdate("a", "b");

    EXPECT_EQ(reply, redirects == 14 ? "the last body" : "") << redirects;
    EXPECT_EQ(service.Requests().size(), 15u) << redirects;
  }
}

}  // namespace
}  // namespace pelmiro
