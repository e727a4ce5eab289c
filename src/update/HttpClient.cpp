#include "update/HttpClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Errors.h"
#include "update/ExchangeError.h"
#include "update/FormBody.h"
#include "update/HttpAddress.h"
#include "update/HttpResponseReader.h"

namespace pelmiro {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// The client's own event loop, run only by the thread of the exchange in progress. A name lookup
// that overran its time is left to finish in Asio's resolver thread (the system's lookup cannot be
// interrupted); its completion arrives here later and touches nothing but state of its own.
struct THttpClient::TIo {
  asio::io_context Context{1};
};

namespace {

using TSteady = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct TLimits {
  milliseconds Connect;
  milliseconds Silence;
  milliseconds Deadline;
};

// How one asynchronous step ended. Shared with its handlers, which may outlive the step.
struct TOutcome {
  bool Done = false;
  bool TimedOut = false;
  error_code Error;
  std::size_t Bytes = 0;
  std::vector<tcp::endpoint> Endpoints;
};
using TOutcomePtr = std::shared_ptr<TOutcome>;

// The request exactly as the service expects it, head and body: the update as HTTP/1.0 with its
// form headers first, the query as HTTP/1.1, both with the same four headers after them.
std::string RequestBytes(const THttpAddress& to, bool post, const std::string& body) {
  std::string bytes;
  bytes.reserve(256 + body.size());
  if (post) {
    bytes += "POST " + to.Target +
             " HTTP/1.0\r\n"
             "Connection: keep-alive\r\n"
             "Content-Type: application/x-www-form-urlencoded\r\n"
             "Content-Length: " +
             std::to_string(body.size()) + "\r\n";
  } else {
    bytes += "GET " + to.Target + " HTTP/1.1\r\n";
  }
  bytes += "Host: " + to.HostHeader() +
           "\r\n"
           "Accept: */*\r\n"
           "Accept-Encoding: identity\r\n"
           "User-Agent: Pelmiro/1.4\r\n"
           "\r\n";
  if (post) bytes += body;
  return bytes;
}

std::string Ms(milliseconds duration) { return std::to_string(duration.count()) + " ms"; }

// One request and its response on a TCP connection of its own. Every wait ends at its own limit
// or at the deadline of the whole exchange, whichever comes first.
class TConnection {
 public:
  TConnection(asio::io_context& io, const TLimits& limits, TSteady::time_point deadline)
      : io_(io), limits_(limits), deadline_(deadline), socket_(io), timer_(io) {}

  void Open(const THttpAddress& address);
  void Send(const std::string& bytes);
  THttpResponse Receive();

 private:
  // Starts a step with `start(outcome)` and runs the loop until the step is done. At `until`,
  // `cancel` stops it; a step that `mayAbandon` is then left behind instead of waited for.
  TOutcomePtr Await(TSteady::time_point until, const std::function<void(const TOutcomePtr&)>& start,
                    const std::function<void()>& cancel, bool mayAbandon);
  // Throws when the step ran out of time: `stepText` names its own limit.
  void CheckTime(const TOutcome& outcome, TSteady::time_point until,
                 const std::string& stepText) const;
  TSteady::time_point Until(milliseconds limit) const {
    return std::min(TSteady::now() + limit, deadline_);
  }
  void Close() {
    error_code ignored;
    socket_.close(ignored);
  }
  // Reads what the service sends next into `space`; 0 when it has closed the connection.
  std::size_t ReadSome(const THttpResponseReader::TSpace& space);

  asio::io_context& io_;
  TLimits limits_;
  TSteady::time_point deadline_;
  tcp::socket socket_;
  asio::steady_timer timer_;
};

TOutcomePtr TConnection::Await(TSteady::time_point until,
                               const std::function<void(const TOutcomePtr&)>& start,
                               const std::function<void()>& cancel, bool mayAbandon) {
  auto outcome = std::make_shared<TOutcome>();
  timer_.expires_at(until);
  timer_.async_wait([outcome, cancel](const error_code& ec) {
    if (ec || outcome->Done) return;
    outcome->TimedOut = true;
    cancel();
  });
  start(outcome);
  io_.restart();
  while (!outcome->Done && !(outcome->TimedOut && mayAbandon)) io_.run_one();
  timer_.cancel();
  return outcome;
}

void TConnection::CheckTime(const TOutcome& outcome, TSteady::time_point until,
                            const std::string& stepText) const {
  if (!outcome.TimedOut) return;
  if (until == deadline_) {
    throw TPelmiroError("the exchange with the service took longer than " + Ms(limits_.Deadline));
  }
  throw TPelmiroError(stepText);
}

void TConnection::Open(const THttpAddress& address) {
  const auto until = Until(limits_.Connect);
  const std::string host = address.ConnectHost();
  const std::string timeText =
      "no connection to " + address.HostHeader() + " within " + Ms(limits_.Connect);
  std::vector<tcp::endpoint> endpoints;
  error_code ec;
  const asio::ip::address literal = asio::ip::make_address(host, ec);
  if (!ec) {
    endpoints.emplace_back(literal, address.Port);
  } else {
    tcp::resolver resolver(io_);
    const TOutcomePtr found = Await(
        until,
        [&](const TOutcomePtr& outcome) {
          resolver.async_resolve(
              host, std::to_string(address.Port), tcp::resolver::numeric_service,
              [outcome](const error_code& error, const tcp::resolver::results_type& results) {
                outcome->Error = error;
                for (const auto& entry : results) outcome->Endpoints.push_back(entry.endpoint());
                outcome->Done = true;
              });
        },
        [&resolver] { resolver.cancel(); }, true);
    CheckTime(*found, until, timeText);
    if (found->Error || found->Endpoints.empty()) {
      throw TPelmiroError("the host " + host + " cannot be found: " + found->Error.message());
    }
    endpoints = std::move(found->Endpoints);
  }

  const TOutcomePtr connected = Await(
      until,
      [&](const TOutcomePtr& outcome) {
        asio::async_connect(socket_, endpoints,
                            [outcome](const error_code& error, const tcp::endpoint&) {
                              outcome->Error = error;
                              outcome->Done = true;
                            });
      },
      [this] { Close(); }, false);
  CheckTime(*connected, until, timeText);
  if (connected->Error) {
    throw TPelmiroError("no connection to " + address.HostHeader() + ": " +
                        connected->Error.message());
  }
}

void TConnection::Send(const std::string& bytes) {
  const auto until = Until(limits_.Silence);
  const TOutcomePtr sent = Await(
      until,
      [&](const TOutcomePtr& outcome) {
        asio::async_write(socket_, asio::buffer(bytes),
                          [outcome](const error_code& error, std::size_t) {
                            outcome->Error = error;
                            outcome->Done = true;
                          });
      },
      [this] { Close(); }, false);
  CheckTime(*sent, until, "the service took no request for " + Ms(limits_.Silence));
  if (sent->Error) throw TPelmiroError("the request could not be sent: " + sent->Error.message());
}

std::size_t TConnection::ReadSome(const THttpResponseReader::TSpace& space) {
  // Counted from the last byte received: a service that keeps sending is waited for (up to the
  // deadline), one that goes silent is not.
  const auto until = Until(limits_.Silence);
  const TOutcomePtr read = Await(
      until,
      [&](const TOutcomePtr& outcome) {
        socket_.async_read_some(asio::buffer(space.Data, space.Size),
                                [outcome](const error_code& error, std::size_t bytes) {
                                  outcome->Error = error;
                                  outcome->Bytes = bytes;
                                  outcome->Done = true;
                                });
      },
      [this] { Close(); }, false);
  CheckTime(*read, until, "the service sent nothing for " + Ms(limits_.Silence));
  if (read->Error && read->Error != asio::error::eof) {
    throw TPelmiroError("the connection broke: " + read->Error.message());
  }
  return read->Bytes;
}

THttpResponse TConnection::Receive() {
  THttpResponseReader reader;
  // Once a byte of an answer has come, the service was reached: what goes wrong after it is
  // wrong with its answer.
  bool answered = false;
  try {
    while (!reader.Done()) {
      const std::size_t bytes = ReadSome(reader.Space());
      if (bytes == 0) {
        reader.End();
      } else {
        answered = true;
        reader.Commit(bytes);
      }
    }
  } catch (const TPelmiroError& e) {
    if (answered) throw TBadAnswerError(e.what());
    throw;
  }
  return reader.TakeResponse();
}

THttpResponse Perform(asio::io_context& io, const TLimits& limits, TSteady::time_point deadline,
                      const THttpAddress& address, bool post, const std::string& body) {
  TConnection connection(io, limits, deadline);
  connection.Open(address);
  connection.Send(RequestBytes(address, post, body));
  return connection.Receive();
}

}  // namespace

THttpClient::THttpClient(std::string serviceHost)
    : service_host_(std::move(serviceHost)), io_(std::make_unique<TIo>()) {}

THttpClient::~THttpClient() = default;

void THttpClient::SetConnectTimeout(int ms) { connect_timeout_ms_ = ms; }

void THttpClient::SetReadTimeout(int ms) { read_timeout_ms_ = ms; }

void THttpClient::SetDeadline(int ms) { deadline_ms_ = ms; }

std::string THttpClient::PostUpdate(const std::string& name, const std::string& password) {
  return Exchange(true, BuildUpdateBody(name, password));
}

std::string THttpClient::QueryAddress() { return Exchange(false, {}); }

std::string THttpClient::Exchange(bool post, const std::string& body) {
  const TLimits limits{milliseconds(connect_timeout_ms_), milliseconds(read_timeout_ms_),
                       milliseconds(deadline_ms_)};
  const auto deadline = TSteady::now() + limits.Deadline;
  try {
    THttpAddress address = MakeHttpAddress(service_host_, EndpointPath);
    for (int redirects = 0;;) {
      THttpResponse response = Perform(io_->Context, limits, deadline, address, post, body);
      const bool redirect =
          (response.Status / 100 == 3 && response.Status != 304) || response.HasLocation;
      if (!redirect) {
        if (response.Status / 100 == 2) return std::move(response.Body);
        throw TBadAnswerError("the service answered with status " +
                              std::to_string(response.Status));
      }
      if (++redirects > MaxRedirects) return {};
      if (!response.HasLocation) throw TBadAnswerError("a redirect without a location");
      // A relative location is resolved against the address just asked.
      try {
        address = ResolveHttpAddress(address, response.Location);
      } catch (const TPelmiroError& e) {
        throw TBadAnswerError(e.what());
      }
      if (response.Status == 302 || response.Status == 303) post = false;
    }
  } catch (const boost::system::system_error& e) {
    throw TPelmiroError(std::string("network error: ") + e.what());
  }
}

}  // namespace pelmiro
