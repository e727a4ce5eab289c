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
#include <utility>

#include "common/Errors.h"

namespace pelmiro {

namespace http = boost::beast::http;
using boost::system::error_code;

struct THttpResponseReader::TImpl {
  using TParser = http::response_parser<http::string_body>;

  boost::beast::flat_buffer Buffer{MaxPendingBytes};
  std::optional<TParser> Parser;
  bool Done = false;
  THttpResponse Response;

  TImpl() { FreshParser(); }

  void FreshParser() {
    Parser.emplace();
    Parser->header_limit(static_cast<std::uint32_t>(MaxHeadBytes));
    Parser->body_limit(MaxBodyBytes);
    Parser->eager(true);
  }

  // Gives the parser what is pending, answer after answer, until it needs more or has the
  // final response.
  void Parse() {
    for (;;) {
      while (Buffer.size() > 0 && !Parser->is_done()) {
        error_code ec;
        const std::size_t used = Parser->put(Buffer.data(), ec);
        Buffer.consume(used);
        if (ec == http::error::need_more) break;
        if (ec == http::error::body_limit) {
          throw TPelmiroError("the service's response is larger than " +
                              std::to_string(MaxBodyBytes) + " bytes");
        }
        if (ec) throw TPelmiroError("a damaged response from the service: " + ec.message());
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
    http::response<http::string_body> message = Parser->release();
    Response.Status = message.result_int();
    if (const auto location = message.find(http::field::location); location != message.end()) {
      Response.HasLocation = true;
      Response.Location = std::string(location->value());
    }
    Response.Body = std::move(message.body());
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
  if (!parser.got_some()) throw TPelmiroError("the service closed the connection unanswered");
  error_code ec;
  parser.put_eof(ec);  // completes a body that ends where the connection ends
  if (ec) throw TPelmiroError("the connection broke before the response was complete");
  impl_->Finish();
}

bool THttpResponseReader::Done() const { return impl_->Done; }

std::size_t THttpResponseReader::PendingBytes() const { return impl_->Buffer.size(); }

THttpResponse THttpResponseReader::TakeResponse() { return std::move(impl_->Response); }

}  // namespace pelmiro
