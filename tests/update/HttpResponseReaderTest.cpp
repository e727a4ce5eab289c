// The response reader on its own: the same bytes give the same response, or the same error,
// however the connection cuts them into pieces.
#include "update/HttpResponseReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Errors.h"

namespace pelmiro {
namespace {

// Status 0 marks a case where the reader must throw Error. An empty Location means no Location is
// expected.
struct TCase {
  const char* Name;
  std::string Bytes;
  unsigned Status;  // 0: the reader throws Error
  std::string Location;
  std::string Body;
  std::string Error;
};

// The response (or the error text) after `pieces` and the end of the connection.
std::string Read(const std::vector<std::string>& pieces) {
  try {
    THttpResponseReader reader;
    for (const std::string& piece : pieces) {
      if (reader.Feed(piece)) break;
    }
    reader.End();
    const THttpResponse response = reader.TakeResponse();
    return std::to_string(response.Status) + " [" +
           (response.HasLocation ? response.Location : "-") + "] " + response.Body;
  } catch (const TPelmiroError& e) {
    return std::string("error: ") + e.what();
  }
}

// This builds the same format as Read. For example, the redirect case gives "302 [/x?y] " with an
// empty body after the space.
std::string Expected(const TCase& c) {
  if (c.Status == 0) return "error: " + c.Error;
  return std::to_string(c.Status) + " [" + (c.Location.empty() ? "-" : c.Location) + "] " + c.Body;
}

TEST(HttpResponseReader, PiecesOfAnySizeGiveTheSameResponse) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  // Bytes past a declared length are ignored ("rest"), and so are chunk extensions such as ";x=y".
  // A 204 ignores its Content-Length. "HTTP/1.1 2000" is rejected as a bad status. Trace for the
  // last case: hex 100001 is 1048577, one over the 1048576 in the error.
  const TCase cases[] = {
      {"by length", ok + "Content-Length: 9\r\n\r\nUPDATE OKrest", 200, "", "UPDATE OK", ""},
      {"chunked with a trailer", chunked + "6;x=y\r\nUPDATE\r\n3\r\n OK\r\n0\r\nT: v\r\n\r\n", 200,
       "", "UPDATE OK", ""},
      // Only the head decides a redirect: trailer fields are no part of it.
      {"a Location in the trailer", chunked + "2\r\nok\r\n0\r\nLocation: /t\r\n\r\n", 200, "", "ok",
       ""},
      {"a redirect with another Location in its trailer",
       "HTTP/1.1 307 Temporary Redirect\r\nLocation: /head\r\nTransfer-Encoding: chunked\r\n\r\n"
       "0\r\nLocation: /trailer\r\n\r\n",
       307, "/head", "", ""},
      {"to the end of the connection", "HTTP/1.0 200 OK\r\n\r\nUPDATE\r\nOK", 200, "",
       "UPDATE\r\nOK", ""},
      {"a redirect", "HTTP/1.1 302 Found\r\nLocation: /x?y\r\nContent-Length: 0\r\n\r\n", 302,
       "/x?y", "", ""},
      {"interim answers first",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: y\r\n\r\n" + ok +
           "Content-Length: 2\r\n\r\nok",
       200, "", "ok", ""},
      {"no content, whatever the length says",
       "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", 204, "", "", ""},
      // What servers send and other clients take: lines ended by LF alone, a status line
      // without its reason phrase. The body is the body, line ends and all.
      {"lines ended by LF alone", "HTTP/1.1 200 OK\nContent-Length: 11\n\nUPDATE OK\n1", 200, "",
       "UPDATE OK\n1", ""},
      {"line ends of both kinds", "HTTP/1.0 302 Found\r\nLocation: /x\n\r\nUPDATE\nOK", 302, "/x",
       "UPDATE\nOK", ""},
      {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", 200, "", "ok", ""},
      {"no reason phrase, LF alone, after an interim answer",
       "HTTP/1.1 100\n\nHTTP/1.1 201\nContent-Length: 2\n\nok", 201, "", "ok", ""},
      {"a head over the limit, lines ended by LF alone",
       "HTTP/1.1 200 OK\nX: " + std::string(THttpResponseReader::kMaxHeadBytes, 'a') + "\n\n", 0,
       "", "", "a damaged response from the service: header limit exceeded"},
      {"a status line that is no status line", "HTTP/1.1 2000\n\nok", 0, "", "",
       "a damaged response from the service: bad status"},
      {"nothing at all", "", 0, "", "", "the service closed the connection unanswered"},
      {"only an interim answer", "HTTP/1.1 100 Continue\r\n\r\n", 0, "", "",
       "the service closed the connection unanswered"},
      {"a head cut short", ok + "Content-Length: 2\r\n", 0, "", "",
       "the connection broke before the response was complete"},
      {"a body cut short", ok + "Content-Length: 9\r\n\r\nUPDATE", 0, "", "",
       "the connection broke before the response was complete"},
      {"a protocol switch", "HTTP/1.1 101 Switching Protocols\r\n\r\n", 0, "", "",
       "the service switched to another protocol"},
      {"a chunk longer than it says", chunked + "2\r\nabc\r\n0\r\n\r\n", 0, "", "",
       "a damaged response from the service: bad chunk"},
      {"a chunk over the limit", chunked + "100001\r\n", 0, "", "",
       "the service's response is larger than 1048576 bytes"},
  };
  // Every case runs three ways: whole, one byte per piece, and split into two at every possible
  // position. The cuts therefore land inside every CR LF, status line, size line and body.
  for (const TCase& c : cases) {
    const std::string expected = Expected(c);
    EXPECT_EQ(Read({c.Bytes}), expected) << c.Name << ", whole";
    std::vector<std::string> bytes;
    for (const char b : c.Bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(Read(bytes), expected) << c.Name << ", byte by byte";
    // For n bytes there are n - 1 cuts. The empty case gets no cuts and no byte pieces, so only
    // End() is exercised.
    for (std::size_t cut = 1; cut < c.Bytes.size(); ++cut) {
      EXPECT_EQ(Read({c.Bytes.substr(0, cut), c.Bytes.substr(cut)}), expected)
          << c.Name << ", cut at " << cut;
    }
  }
}

TEST(HttpResponseReader, ACompleteResponseTakesNothingMore) {
  THttpResponseReader reader;
  // Feed returns false while the response is incomplete: one of the two body bytes is still
  // missing.
  EXPECT_FALSE(reader.Feed("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\no"));
  // The 'k' completes the body. Everything after it, a second response included, is ignored and
  // Feed returns true.
  EXPECT_TRUE(reader.Feed("kHTTP/1.1 500 Oops\r\n\r\n"));
  EXPECT_TRUE(reader.Feed("more"));
  reader.End();
  EXPECT_TRUE(reader.Done());
  const THttpResponse response = reader.TakeResponse();
  // The status and body come from the first response only; the trailing 500 left no mark.
  EXPECT_EQ(response.Status, 200u);
  EXPECT_EQ(response.Body, "ok");
}

TEST(HttpResponseReader, ALineWithoutEndStopsAtThePendingLimit) {
  THttpResponseReader reader;
  reader.Feed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;x=");
  const std::string more(4096, 'a');
  std::string error;
  try {
    // 100 pieces of 4096 bytes, 409600 in all, extend one chunk-size line that never ends. The
    // limit check runs after every piece, so the reader never holds more than kMaxPendingBytes.
    for (int i = 0; i < 100; ++i) {
      reader.Feed(more);
      ASSERT_LE(reader.PendingBytes(), THttpResponseReader::kMaxPendingBytes);
    }
  } catch (const TPelmiroError& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "a line of the service's response is too long");
  // After the throw the reader still holds exactly the limit's worth of pending bytes.
  EXPECT_EQ(reader.PendingBytes(), THttpResponseReader::kMaxPendingBytes);
}

}  // namespace
}  // namespace pelmiro
