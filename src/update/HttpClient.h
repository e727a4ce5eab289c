#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace pelmiro {

// The HTTP client of the exchanges with the service (libcurl underneath).
// One object serves one exchange at a time. Every request is exactly the bytes the service
// expects: our own header list, no proxy, no cookies, no authentication, no decoding.
class THttpClient {
 public:
  // The endpoint on the service's host.
  static constexpr const char* EndpointPath = "/updater";
  // Redirects followed within one exchange; the next one ends it with an empty reply.
  static constexpr int MaxRedirects = 14;
  // A longer response body fails the exchange: a hostile peer cannot make us hold more.
  static constexpr std::size_t MaxReplyBytes = 1024 * 1024;
  static constexpr int DefaultTimeoutMs = 3000;

  // `serviceHost` is a host, or host:port (port 80 when none is given).
  explicit THttpClient(std::string serviceHost);
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  // The longest wait for the connection (name lookup included).
  void SetConnectTimeout(int ms);
  // The longest silence of the service while a response is read, counted from the last byte.
  void SetReadTimeout(int ms);

  // Sends the update POST and returns the reply body. Throws TPelmiroError when the exchange
  // does not complete.
  std::string PostUpdate(const std::string& name, const std::string& password);
  // GET of the endpoint; the whole body. Throws TPelmiroError on failure.
  std::string QueryAddress();

 private:
  std::string Exchange(bool post, const std::string& body);

  std::string service_host_;
  std::atomic<int> connect_timeout_ms_{DefaultTimeoutMs};
  std::atomic<int> read_timeout_ms_{DefaultTimeoutMs};
};

}  // namespace pelmiro
