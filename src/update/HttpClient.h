#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "update/HttpResponseReader.h"

namespace pelmiro {

// The HTTP client of the exchanges with the service (Boost.Beast's parser over Asio underneath).
// One object serves one exchange at a time, on the calling thread. Every request is exactly the
// bytes the service expects, written by us: no proxy, no cookies, no authentication, no
// decoding. Each request goes over a TCP connection of its own.
class THttpClient {
 public:
  // The endpoint on the service's host.
  static constexpr const char* kEndpointPath = "/updater";
  // Redirects followed within one exchange; the next one ends it with an empty reply.
  static constexpr int kMaxRedirects = 14;
  // A longer response body fails the exchange: a hostile peer cannot make us hold more.
  static constexpr std::size_t kMaxReplyBytes = THttpResponseReader::kMaxBodyBytes;
  // The same for the status line and the headers of one response.
  static constexpr std::size_t kMaxHeadBytes = THttpResponseReader::kMaxHeadBytes;
  static constexpr int kDefaultTimeoutMs = 3000;
  // The longest one exchange may take, from the first connect through every redirect to the
  // last byte of the reply, however steadily the service keeps sending.
  static constexpr int kDefaultDeadlineMs = 10000;
  // Name lookups still running, those that exchanges have given up on included, of all clients.
  // The system's lookup cannot be stopped: one that never ends keeps its thread, and past this
  // many a lookup fails at once instead of leaving yet another thread behind.
  static constexpr int kMaxLookupsRunning = 32;

  // `serviceHost` is a host, or host:port (port 80 when none is given).
  explicit THttpClient(std::string serviceHost);
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // The longest wait for each connection (name lookup included). Each lookup has this limit of
  // its own: it never waits behind another, and a client never waits for one it gave up on.
  void SetConnectTimeout(int ms);
  // The longest silence of the service while a response is read, counted from the last byte.
  void SetReadTimeout(int ms);
  // The longest a whole exchange may take.
  void SetDeadline(int ms);

  // Sends the update POST and returns the reply body. Throws TPelmiroError when the exchange
  // does not complete.
  std::string PostUpdate(const std::string& name, const std::string& password);
  // GET of the endpoint; the whole body. Throws TPelmiroError on failure.
  std::string QueryAddress();

 private:
  struct TIo;

  std::string Exchange(bool post, const std::string& body);

  std::string service_host_;
  std::atomic<int> connect_timeout_ms_{kDefaultTimeoutMs};
  std::atomic<int> read_timeout_ms_{kDefaultTimeoutMs};
  std::atomic<int> deadline_ms_{kDefaultDeadlineMs};
  std::unique_ptr<TIo> io_;
};

}  // namespace pelmiro
