#include "update/HttpResponseReader.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/Errors.h"

namespace pelmiro {

namespace http = boost::beast::http;
using boost::system::error_code;

namespace {

[[noreturn]] void Damaged(const error_code& ec) {
  throw TPelmiroError("a damaged response from the service: " + ec.message());
}

// Where the head at the start of `bytes` ends (after its empty line), looking from `from` on; 0
// while it has not ended. A line may end with LF alone.
std::size_t HeadEnd(std::string_view bytes, std::size_t from) {
  for (std::size_t lf = bytes.find('\n', from); lf != std::string_view::npos;
       lf = bytes.find('\n', lf + 1)) {
    if (lf + 1 < bytes.size() && bytes[lf + 1] == '\n') return lf + 2;
    if (lf + 2 < bytes.size() && bytes[lf + 1] == '\r' && bytes[lf + 2] == '\n') return lf + 3;
  }
  return 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The head as the parser reads it: every line ended by CR LF, and a status line without its
// reason phrase ("HTTP/1.1 200") given the space before the empty phrase. Servers send both,
// and other clients take them.
std::string StrictHead(std::string_view head) {
  std::string strict;
  strict.reserve(head.size() + head.size() / 8 + 2);
  bool first = true;
  while (!head.empty()) {
    const std::size_t lf = head.find('\n');
    std::string_view line = head.substr(0, lf);
    head.remove_prefix(lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    strict += line;
    if (first && line.size() == 12 && line.starts_with("HTTP/") && IsDigit(line[5]) &&
        line[6] == '.' && IsDigit(line[7]) && line[8] == ' ' && IsDigit(line[9]) &&
        IsDigit(line[10]) && IsDigit(line[11])) {
      strict += ' ';
    }
    first = false;
    strict += "\r\n";
  }
  return strict;
}

}  // namespace

struct THttpResponseReader::TImpl {
  using TParser = http::response_parser<http::string_body>;

  boost::beast::flat_buffer Buffer{kMaxPendingBytes};
  std::optional<TParser> Parser;
  std::size_t HeadScanned = 0;  // bytes of the pending head already looked through for its end
  bool Done = false;
  THttpResponse Response;

  TImpl() { FreshParser(); }

  void FreshParser() {
    Parser.emplace();
    // The head is measured (kMaxHeadBytes) before it reaches the parser, which then sees it
    // with every line ended by CR LF: up to twice as long.
    Parser->header_limit(static_cast<std::uint32_t>(2 * kMaxHeadBytes + 2));
    Parser->body_limit(kMaxBodyBytes);
    Parser->eager(true);
    HeadScanned = 0;
  }

  // Gives the parser the pending head once it is whole; false while it is not.
  bool PutHead() {
    const std::string_view pending(static_cast<const char*>(Buffer.data().data()), Buffer.size());
    const std::size_t end = HeadEnd(pending, HeadScanned > 2 ? HeadScanned - 2 : 0);
    if (end == 0 || end > kMaxHeadBytes) {
      if (pending.size() > kMaxHeadBytes || end > kMaxHeadBytes) {
        Damaged(http::make_error_code(http::error::header_limit));
      }
      HeadScanned = pending.size();
      return false;
    }
    const std::string head = StrictHead(pending.substr(0, end));
    error_code ec;
    const std::size_t used = Parser->put(boost::asio::buffer(head), ec);
    if (ec) Damaged(ec);
    if (used != head.size() || !Parser->is_header_done()) {
      Damaged(http::make_error_code(http::error::bad_line_ending));
    }
    Buffer.consume(end);
    TakeHead();
    return true;
  }

  // What the client acts on is taken from the head alone: the parser adds the fields of a chunked
  // body's trailer to the same fields later, and those may not redirect the exchange.
  void TakeHead() {
    const auto& head = Parser->get();
    Response.Status = head.result_int();
    const auto location = head.find(http::field::location);
    Response.HasLocation = location != head.end();
    Response.Location = Response.HasLocation ? std::string(location->value()) : std::string();
  }

  // Gives the parser what is pending, answer after answer, until it needs more or has the
  // final response.
  void Parse() {
    for (;;) {
      if (!Parser->is_header_done() && !PutHead()) return;
      while (Buffer.size() > 0 && !Parser->is_done()) {
        error_code ec;
        const std::size_t used = Parser->put(Buffer.data(), ec);
        Buffer.consume(used);
        if (ec == http::error::need_more) break;
        if (ec == http::error::body_limit) {
          throw TPelmiroError("the service's response is larger than " +
                              std::to_string(kMaxBodyBytes) + " bytes");
        }
        if (ec) Damaged(ec);
        if (used == 0) break;
      }
      if (!Parser->is_done()) return;
      const unsigned status = Parser->get().result_int();
      if (status / 100 != 1) break;
      // An interim answer; the real one follows on the same connection. We never ask to switch
      // protocols, so a switch is no answer we can read.
      if (status == 101) throw TPelmiroError("the service switched to another protocol");
      FreshParser();
    }
    Finish();
  }

  void Finish() {
    Response.Body = std::move(Parser->release().body());
    Done = true;
  }
};

THttpResponseReader::THttpResponseReader() : impl_(std::make_unique<TImpl>()) {}

THttpResponseReader::~THttpResponseReader() = default;

THttpResponseReader::TSpace THttpResponseReader::Space() {
  auto& buffer = impl_->Buffer;
  const std::size_t room = buffer.max_size() - buffer.size();
  if (room == 0) throw TPelmiroError("a line of the service's response is too long");
  const auto space = buffer.prepare(room);
  return {static_cast<char*>(space.data()), space.size()};
}

bool THttpResponseReader::Commit(std::size_t count) {
  if (impl_->Done) return true;
  impl_->Buffer.commit(count);
  impl_->Parse();
  return impl_->Done;
}

bool THttpResponseReader::Feed(std::string_view bytes) {
  while (!impl_->Done && !bytes.empty()) {
    const TSpace space = Space();
    const std::size_t count = std::min(space.Size, bytes.size());
    std::memcpy(space.Data, bytes.data(), count);
    bytes.remove_prefix(count);
    Commit(count);
  }
  return impl_->Done;
}

void THttpResponseReader::End() {
  if (impl_->Done) return;
  auto& parser = *impl_->Parser;
  if (!parser.got_some() && impl_->Buffer.size() == 0) {
    throw TPelmiroError("the service closed the connection unanswered");
  }
  if (!parser.is_header_done()) {
    throw TPelmiroError("the connection broke before the response was complete");
  }
  error_code ec;
  parser.put_eof(ec);  // completes a body that ends where the connection ends
  if (ec) throw TPelmiroError("the connection broke before the response was complete");
  impl_->Finish();
}

bool THttpResponseReader::Done() const { return impl_->Done; }

std::size_t THttpResponseReader::PendingBytes() const { return impl_->Buffer.size(); }

THttpResponse THttpResponseReader::TakeResponse() { return std::move(impl_->Response); }

}  // namespace pelmiro
