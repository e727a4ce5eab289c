#pragma once

#include <string>

namespace pelmiro {

// The HTTP client of the exchanges with the service (libcurl underneath).
// One object serves one exchange at a time.
class THttpClient {
 public:
  // `serviceHost` is a host, or host:port (port 80 when none is given).
  explicit THttpClient(std::string serviceHost);
  ~THttpClient();
  THttpClient(const THttpClient&) = delete;
  THttpClient& operator=(const THttpClient&) = delete;

  void SetConnectTimeout(int ms);
  void SetReadTimeout(int ms);

  // Sends the update POST and returns the reply body. Throws TPelmiroError when the exchange
  // does not complete.
  std::string PostUpdate(const std::string& name, const std::string& password);
  // GET of the endpoint; the whole body. Throws TPelmiroError on failure.
  std::string QueryAddress();
};

}  // namespace pelmiro
