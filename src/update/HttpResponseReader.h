#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pelmiro {

// What the client keeps of a response: its status and Location header, as its head gave them
// (never a trailer's), and its body.
struct THttpResponse {
  unsigned Status = 0;
  bool HasLocation = false;
  std::string Location;
  std::string Body;
};

// Reads one response of the service from the bytes of its connection, in whatever pieces they
// arrive, and the end of the connection; it owns no socket (Boost.Beast's parser underneath).
// Interim 1xx answers are passed over, a body without a length ends where the connection ends,
// and every limit below holds. A head's lines may end with LF alone and a status line may lack
// its reason phrase ("HTTP/1.1 200"), as some servers write them. Each call throws TPelmiroError,
// with the text the user is shown, when the bytes cannot be a complete response within the limits;
// the reader is not used after that.
class THttpResponseReader {
 public:
  // A longer body fails the response: a hostile peer cannot make us hold more.
  static constexpr std::size_t kMaxBodyBytes = std::size_t{1024} * 1024;
  // The same for the status line and for the headers of one response.
  static constexpr std::size_t kMaxHeadBytes = std::size_t{8} * 1024;
  // Bytes received but not yet taken by the parser: a head, a chunk's size line, a trailer. A
  // peer that makes one of them longer than this fails the response (the head fails sooner, at
  // kMaxHeadBytes); the body itself never waits here.
  static constexpr std::size_t kMaxPendingBytes = std::size_t{64} * 1024;

  // Room for the next bytes of the connection.
  struct TSpace {
    char* Data;
    std::size_t Size;
  };

  THttpResponseReader();
  ~THttpResponseReader();
  THttpResponseReader(const THttpResponseReader&) = delete;
  THttpResponseReader& operator=(const THttpResponseReader&) = delete;

  // Where the next bytes go, at most Size of them; valid until the next call. Throws when the
  // bytes not yet taken fill kMaxPendingBytes.
  TSpace Space();
  // Takes the first `count` bytes written to Space(). True once the response is complete.
  bool Commit(std::size_t count);
  // Space() and Commit() for bytes already in memory, in as many steps as the room allows. Bytes
  // after the end of the response are left alone. True once the response is complete.
  bool Feed(std::string_view bytes);
  // The connection has ended: completes a body that ends there, or throws when the response is
  // not complete.
  void End();

  // Once true, it stays true: Commit, Feed and End change nothing any more.
  bool Done() const;
  // Bytes received that the parser has not taken yet; never more than kMaxPendingBytes.
  std::size_t PendingBytes() const;
  // The complete response, moved out; only once Done(), and once.
  THttpResponse TakeResponse();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace pelmiro
