#include "update/HttpClient.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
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

// The client's own event loop, run only by the thread of the exchange in progress. Name lookups
// never run here (see TLookup): nothing of an exchange outlives it in the loop.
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

// One name lookup, on a thread of its own. The system's lookup cannot be interrupted and lasts as
// long as the resolver's time-outs add up to, far longer than an exchange may take. In one
// resolver thread for all, every later lookup would wait behind a slow one; here none waits for
// another, and none is waited for: one that overruns its exchange's time is left to this state,
// which its thread then alone holds and frees when the system's lookup returns.
struct TLookup {
  std::mutex Mutex;
  std::condition_variable Ended;
  bool Done = false;
  int Status = 0;       // getaddrinfo's
  int SystemError = 0;  // errno, for EAI_SYSTEM
  std::vector<tcp::endpoint> Endpoints;
};

// Lookups whose threads have not ended, those given up included (THttpClient::kMaxLookupsRunning).
std::atomic<int> lookupsRunning{0};

// The thread's whole work. It touches nothing but `lookup` and the counter (which lasts as long as
// the process), so it may end whenever the system's lookup returns, long after its client.
void RunLookup(TLookup& lookup, const std::string& host, const std::string& port) noexcept {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  const int systemError = errno;
  {
    const std::lock_guard lock(lookup.Mutex);
    lookup.Status = status;
    lookup.SystemError = systemError;
    try {
      for (const addrinfo* entry = status == 0 ? found : nullptr; entry; entry = entry->ai_next) {
        tcp::endpoint endpoint;
        if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) ||
            entry->ai_addrlen > endpoint.capacity()) {
          continue;
        }
        std::memcpy(endpoint.data(), entry->ai_addr, entry->ai_addrlen);
        endpoint.resize(entry->ai_addrlen);
        lookup.Endpoints.push_back(endpoint);
      }
    } catch (...) {
      lookup.Status = EAI_MEMORY;
      lookup.Endpoints.clear();
    }
    lookup.Done = true;
  }
  if (found) freeaddrinfo(found);
  lookup.Ended.notify_all();
  --lookupsRunning;
}

std::shared_ptr<TLookup> StartLookup(const std::string& host, std::uint16_t port) {
  if (lookupsRunning.fetch_add(1) >= THttpClient::kMaxLookupsRunning) {
    --lookupsRunning;
    throw TPelmiroError("the host " + host +
                        " cannot be looked up: " + std::to_string(THttpClient::kMaxLookupsRunning) +
                        " lookups are still unanswered");
  }
  auto lookup = std::make_shared<TLookup>();
  try {
    std::thread([lookup, host, port = std::to_string(port)] {
      RunLookup(*lookup, host, port);
    }).detach();
  } catch (const std::system_error& e) {
    --lookupsRunning;
    throw TPelmiroError("the host " + host + " cannot be looked up: " + e.what());
  }
  return lookup;
}

// A failed lookup as Asio's resolver gives it, for the same texts.
error_code LookupError(const TLookup& lookup) {
  switch (lookup.Status) {
    case 0:  // an answer without an address we can connect to
      return asio::error::host_not_found;
    case EAI_AGAIN:
      return asio::error::host_not_found_try_again;
    case EAI_BADFLAGS:
      return asio::error::invalid_argument;
    case EAI_FAIL:
      return asio::error::no_recovery;
    case EAI_FAMILY:
      return asio::error::address_family_not_supported;
    case EAI_MEMORY:
      return asio::error::no_memory;
    case EAI_NONAME:
    case EAI_ADDRFAMILY:
    case EAI_NODATA:
      return asio::error::host_not_found;
    case EAI_SERVICE:
      return asio::error::service_not_found;
    case EAI_SOCKTYPE:
      return asio::error::socket_type_not_supported;
    default:
      return {lookup.SystemError, asio::error::get_system_category()};
  }
}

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
  // Starts a step with `start(outcome)` and runs the loop until the step is done; at `until`,
  // `cancel` stops it.
  TOutcomePtr Await(TSteady::time_point until, const std::function<void(const TOutcomePtr&)>& start,
                    const std::function<void()>& cancel);
  // Throws when the step ran out of time: `stepText` names its own limit.
  void CheckTime(bool timedOut, TSteady::time_point until, const std::string& stepText) const;
  // The addresses of `host`, looked up by `until`.
  std::vector<tcp::endpoint> LookUp(const std::string& host, std::uint16_t port,
                                    TSteady::time_point until, const std::string& timeText) const;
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
                               const std::function<void()>& cancel) {
  auto outcome = std::make_shared<TOutcome>();
  timer_.expires_at(until);
  timer_.async_wait([outcome, cancel](const error_code& ec) {
    if (ec || outcome->Done) return;
    outcome->TimedOut = true;
    cancel();
  });
  start(outcome);
  io_.restart();
  while (!outcome->Done) io_.run_one();
  timer_.cancel();
  return outcome;
}

void TConnection::CheckTime(bool timedOut, TSteady::time_point until,
                            const std::string& stepText) const {
  if (!timedOut) return;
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
    endpoints = LookUp(host, address.Port, until, timeText);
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
      [this] { Close(); });
  CheckTime(connected->TimedOut, until, timeText);
  if (connected->Error) {
    throw TPelmiroError("no connection to " + address.HostHeader() + ": " +
                        connected->Error.message());
  }
}

std::vector<tcp::endpoint> TConnection::LookUp(const std::string& host, std::uint16_t port,
                                               TSteady::time_point until,
                                               const std::string& timeText) const {
  const std::shared_ptr<TLookup> lookup = StartLookup(host, port);
  std::unique_lock lock(lookup->Mutex);
  const bool done = lookup->Ended.wait_until(lock, until, [&lookup] { return lookup->Done; });
  CheckTime(!done, until, timeText);
  if (lookup->Status != 0 || lookup->Endpoints.empty()) {
    throw TPelmiroError("the host " + host + " cannot be found: " + LookupError(*lookup).message());
  }
  return std::move(lookup->Endpoints);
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
      [this] { Close(); });
  CheckTime(sent->TimedOut, until, "the service took no request for " + Ms(limits_.Silence));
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
      [this] { Close(); });
  CheckTime(read->TimedOut, until, "the service sent nothing for " + Ms(limits_.Silence));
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
    THttpAddress address = MakeHttpAddress(service_host_, kEndpointPath);
    for (int redirects = 0;;) {
      THttpResponse response = Perform(io_->Context, limits, deadline, address, post, body);
      const bool redirect =
          (response.Status / 100 == 3 && response.Status != 304) || response.HasLocation;
      if (!redirect) {
        if (response.Status / 100 == 2) return std::move(response.Body);
        throw TBadAnswerError("the service answered with status " +
                              std::to_string(response.Status));
      }
      if (++redirects > kMaxRedirects) return {};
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
