// Which failures of an exchange say that the service answered badly, and which that it could not
// be reached: the update run tells the user one or the other.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FakeService.h"
#include "common/Errors.h"
#include "update/ExchangeError.h"
#include "update/HttpClient.h"

namespace pelmiro {
namespace {

using test::TFakeReply;
using test::TFakeService;

// The reply sends exactly these bytes, with no status line or headers added, so it can imitate
// answers that are not well-formed HTTP.
TFakeReply Raw(std::string bytes) {
  TFakeReply reply;
  reply.Bytes = std::move(bytes);
  return reply;
}

// A failure before any reply byte arrives (a refused connection, silence, a close without an
// answer) must come out as a plain TPelmiroError. Once some bytes have come, or the status or
// redirect is unusable, it must come out as TBadAnswerError.
TEST(ExchangeError, TellsABadAnswerFromAServiceOutOfReach) {
  TFakeReply silent;
  silent.StallAfter = 0;
  TFakeReply stalled = TFakeReply::Text(200, "UPDATE OK\r\n");
  stalled.StallAfter = 20;  // part of the head, then silence
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n";
  const struct {
    const char* Name;
    bool Refused;
    TFakeReply Reply;
    bool BadAnswer;
  } cases[] = {
      {"connection refused", true, {}, false},
      {"silence", false, silent, false},
      {"hung up unanswered", false, {}, false},
      {"not HTTP, then closed", false, Raw("SSH-2.0-OpenSSH_9.2\r\n"), true},
      {"not HTTP, a whole head", false, Raw("UPDATE OK\r\n\r\n"), true},
      {"silence after a part of the head", false, stalled, true},
      {"a body cut short", false, Raw(ok + "UPDATE"), true},
      {"500", false, TFakeReply::Text(500, "UPDATE OK"), true},
      {"404", false, TFakeReply::Text(404, ""), true},
      {"a redirect without a location", false, Raw("HTTP/1.1 301 Moved\r\n\r\n"), true},
      {"a redirect elsewhere than http", false, TFakeReply::Redirect(302, "ftp://a/b"), true},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TFakeService> service;
    std::string hostPort;
    if (c.Refused) {
      // The service is created and destroyed inside this block, leaving a port that nothing
      // listens on, so the connection is refused.
      TFakeService gone(std::vector<TFakeReply>{});
      hostPort = gone.HostPort();
    } else {
      service = std::make_unique<TFakeService>(std::vector<TFakeReply>{c.Reply});
      hostPort = service->HostPort();
    }
    THttpClient client(hostPort);
    client.SetReadTimeout(300);
    // The update POST and the address GET must classify the same failure in the same way.
    for (const bool post : {true, false}) {
      try {
        post ? client.PostUpdate("a", "b") : client.QueryAddress();
        // This is reached only if the call returned normally, and no case here may do that.
        ADD_FAILURE() << c.Name << ": no failure";
      } catch (const TBadAnswerError& e) {
        EXPECT_TRUE(c.BadAnswer) << c.Name << ": " << e.what();
      } catch (const TPelmiroError& e) {
        EXPECT_FALSE(c.BadAnswer) << c.Name << ": " << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace pelmiro
