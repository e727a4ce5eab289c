#include "update/HttpClient.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Errors.h"
#include "update/FormBody.h"

namespace pelmiro {
namespace {

using TClock = std::chrono::steady_clock;

void InitCurlOnce() {
  // A function-local static is initialised once, even when workers race to it.
  static const bool initialised = [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw TPelmiroError("libcurl cannot be initialised");
    }
    return true;
  }();
  (void)initialised;
}

struct TEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct TMultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct TSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct TUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using TEasy = std::unique_ptr<CURL, TEasyDeleter>;
using TMulti = std::unique_ptr<CURLM, TMultiDeleter>;
using TSlist = std::unique_ptr<curl_slist, TSlistDeleter>;
using TUrl = std::unique_ptr<CURLU, TUrlDeleter>;

// Takes the easy handle out of the multi handle before either is cleaned up.
class TAttached {
 public:
  TAttached(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
      throw TPelmiroError("libcurl cannot start the transfer");
    }
  }
  ~TAttached() { curl_multi_remove_handle(multi_, easy_); }
  TAttached(const TAttached&) = delete;
  TAttached& operator=(const TAttached&) = delete;

 private:
  CURLM* multi_;
  CURL* easy_;
};

// Where one request goes: the full address and the value of its Host header.
struct TTarget {
  std::string Url;
  std::string Host;
};

struct TResponse {
  long Status = 0;
  bool HasLocation = false;
  std::string Location;
  std::string Body;
};

// What the callbacks of one transfer collect.
struct TTransfer {
  TResponse Response;
  bool TooLarge = false;
  bool Connected = false;
  std::size_t BytesSeen = 0;
  char Error[CURL_ERROR_SIZE] = {};
};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != prefix[i]) return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view Blanks = " \t\r\n";
  const auto first = text.find_first_not_of(Blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(Blanks);
  return text.substr(first, last - first + 1);
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<TTransfer*>(user);
  const std::size_t length = size * count;
  transfer.BytesSeen += length;
  if (transfer.Response.Body.size() + length > THttpClient::MaxReplyBytes) {
    transfer.TooLarge = true;
    return 0;  // anything but `length` stops the transfer
  }
  transfer.Response.Body.append(data, length);
  return length;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<TTransfer*>(user);
  const std::size_t length = size * count;
  transfer.BytesSeen += length;
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after an interim 1xx one): forget what the earlier one said.
    transfer.Response.HasLocation = false;
    transfer.Response.Location.clear();
  } else if (StartsWithNoCase(line, "location:")) {
    transfer.Response.HasLocation = true;
    transfer.Response.Location = Trim(line.substr(9));
  }
  return length;
}

int OnConnected(void* user, char*, char*, int, int) {
  static_cast<TTransfer*>(user)->Connected = true;
  return CURL_PREREQFUNC_OK;
}

std::string UrlPart(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return {};
  std::string text(value);
  curl_free(value);
  return text;
}

// Only plain http is followed. A user name or password in a location is dropped, so that no
// credentials ever go out.
TTarget MakeTarget(CURLU* url) {
  std::string scheme = UrlPart(url, CURLUPART_SCHEME);
  for (char& c : scheme) c = LowerAscii(c);
  if (scheme != "http") throw TPelmiroError("redirected to a location that is not http://");
  curl_url_set(url, CURLUPART_USER, nullptr, 0);
  curl_url_set(url, CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(url, CURLUPART_OPTIONS, nullptr, 0);
  curl_url_set(url, CURLUPART_FRAGMENT, nullptr, 0);
  TTarget target;
  target.Url = UrlPart(url, CURLUPART_URL);
  target.Host = UrlPart(url, CURLUPART_HOST);
  if (target.Url.empty() || target.Host.empty()) throw TPelmiroError("address without a host");
  const std::string port = UrlPart(url, CURLUPART_PORT);
  if (!port.empty() && port != "80") target.Host += ":" + port;
  return target;
}

// Our own header list, in the order the service expects. The empty "Host:" first keeps curl from
// writing its own Host line; the empty "Expect:" keeps it from asking for a 100 answer. Curl adds
// Accept, Content-Type and Content-Length only when the list lacks them, and User-Agent and
// Accept-Encoding only when asked to.
TSlist BuildHeaders(const TTarget& target, bool post, std::size_t bodyLength) {
  std::vector<std::string> lines{"Host:"};
  if (post) {
    lines.emplace_back("Connection: keep-alive");
    lines.emplace_back("Content-Type: application/x-www-form-urlencoded");
    lines.push_back("Content-Length: " + std::to_string(bodyLength));
  }
  lines.push_back("Host: " + target.Host);
  lines.emplace_back("Accept: */*");
  lines.emplace_back("Accept-Encoding: identity");
  lines.emplace_back("User-Agent: Pelmiro/1.4");
  lines.emplace_back("Expect:");
  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (!longer) {
      curl_slist_free_all(list);
      throw TPelmiroError("libcurl: out of memory");
    }
    list = longer;
  }
  return TSlist(list);
}

template <typename T>
void SetOption(CURL* easy, CURLoption option, T value) {
  if (curl_easy_setopt(easy, option, value) != CURLE_OK) {
    throw TPelmiroError("libcurl refuses an option this client needs");
  }
}

// One request and its response, with no redirect followed.
TResponse Perform(const TTarget& target, bool post, const std::string& body, int connectMs,
                  int readMs) {
  TEasy easy(curl_easy_init());
  TMulti multi(curl_multi_init());
  if (!easy || !multi) throw TPelmiroError("libcurl: out of memory");
  CURL* const h = easy.get();
  TTransfer transfer;
  const TSlist headers = BuildHeaders(target, post, body.size());

  SetOption(h, CURLOPT_ERRORBUFFER, transfer.Error);
  SetOption(h, CURLOPT_URL, target.Url.c_str());
  SetOption(h, CURLOPT_PROTOCOLS_STR, "http");
  SetOption(h, CURLOPT_HTTPHEADER, headers.get());
  if (post) {
    // Every update goes over a connection of its own, closed after it.
    SetOption(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    SetOption(h, CURLOPT_POST, 1L);
    SetOption(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    SetOption(h, CURLOPT_POSTFIELDS, body.data());
    SetOption(h, CURLOPT_FRESH_CONNECT, 1L);
    SetOption(h, CURLOPT_FORBID_REUSE, 1L);
  } else {
    SetOption(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    SetOption(h, CURLOPT_HTTPGET, 1L);
  }
  // Straight to the service, whatever proxy the environment names.
  SetOption(h, CURLOPT_PROXY, "");
  SetOption(h, CURLOPT_NOPROXY, "*");
  SetOption(h, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are ours (Exchange)
  SetOption(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  SetOption(h, CURLOPT_NOSIGNAL, 1L);
  SetOption(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs));
  SetOption(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(THttpClient::MaxReplyBytes));
  SetOption(h, CURLOPT_WRITEFUNCTION, &OnBody);
  SetOption(h, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  SetOption(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  SetOption(h, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
  SetOption(h, CURLOPT_PREREQFUNCTION, &OnConnected);
  SetOption(h, CURLOPT_PREREQDATA, static_cast<void*>(&transfer));

  const TAttached attached(multi.get(), h);
  // The read time-out counts from the last sign of life of the socket, not from the start:
  // a service that keeps sending slowly is waited for, one that goes silent is not.
  bool connected = false;
  std::size_t bytesSeen = 0;
  auto lastActivity = TClock::now();
  for (;;) {
    int running = 0;
    CURLMcode code = curl_multi_perform(multi.get(), &running);
    if (code != CURLM_OK) throw TPelmiroError(curl_multi_strerror(code));
    auto now = TClock::now();
    if (transfer.BytesSeen != bytesSeen || (transfer.Connected && !connected)) {
      bytesSeen = transfer.BytesSeen;
      connected = transfer.Connected;
      lastActivity = now;
    }
    if (running == 0) break;

    int waitMs = 1000;  // until connected, curl's own connect time-out governs
    if (connected) {
      const auto silent =
          std::chrono::duration_cast<std::chrono::milliseconds>(now - lastActivity).count();
      if (silent >= readMs) {
        throw TPelmiroError("the service sent nothing for " + std::to_string(readMs) + " ms");
      }
      waitMs = static_cast<int>(readMs - silent);
    }
    int events = 0;
    code = curl_multi_poll(multi.get(), nullptr, 0, waitMs, &events);
    if (code != CURLM_OK) throw TPelmiroError(curl_multi_strerror(code));
    if (events > 0) lastActivity = TClock::now();
  }

  CURLcode result = CURLE_OK;
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  }
  if (transfer.TooLarge || result == CURLE_FILESIZE_EXCEEDED) {
    throw TPelmiroError("the service's response is larger than " +
                        std::to_string(THttpClient::MaxReplyBytes) + " bytes");
  }
  if (result != CURLE_OK) {
    throw TPelmiroError(transfer.Error[0] != '\0' ? transfer.Error : curl_easy_strerror(result));
  }
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.Response.Status) != CURLE_OK) {
    throw TPelmiroError("no HTTP status from the service");
  }
  return std::move(transfer.Response);
}

}  // namespace

THttpClient::THttpClient(std::string serviceHost) : service_host_(std::move(serviceHost)) {}

THttpClient::~THttpClient() = default;

void THttpClient::SetConnectTimeout(int ms) { connect_timeout_ms_ = ms; }

void THttpClient::SetReadTimeout(int ms) { read_timeout_ms_ = ms; }

std::string THttpClient::PostUpdate(const std::string& name, const std::string& password) {
  return Exchange(true, BuildUpdateBody(name, password));
}

std::string THttpClient::QueryAddress() { return Exchange(false, {}); }

std::string THttpClient::Exchange(bool post, const std::string& body) {
  InitCurlOnce();
  const int connectMs = connect_timeout_ms_;
  const int readMs = read_timeout_ms_;
  const TUrl url(curl_url());
  if (!url) throw TPelmiroError("libcurl: out of memory");
  const std::string start = "http://" + service_host_ + EndpointPath;
  if (curl_url_set(url.get(), CURLUPART_URL, start.c_str(), 0) != CURLUE_OK) {
    throw TPelmiroError("not a valid service address: " + start);
  }
  TTarget target = MakeTarget(url.get());
  for (int redirects = 0;;) {
    TResponse response = Perform(target, post, body, connectMs, readMs);
    const bool redirect =
        (response.Status / 100 == 3 && response.Status != 304) || response.HasLocation;
    if (!redirect) {
      if (response.Status / 100 == 2) return std::move(response.Body);
      throw TPelmiroError("the service answered with status " + std::to_string(response.Status));
    }
    if (++redirects > MaxRedirects) return {};
    if (!response.HasLocation) throw TPelmiroError("a redirect without a location");
    // A relative location is resolved against the address just asked.
    if (curl_url_set(url.get(), CURLUPART_URL, response.Location.c_str(), 0) != CURLUE_OK) {
      throw TPelmiroError("the service redirected to an invalid location");
    }
    target = MakeTarget(url.get());
    if (response.Status == 302 || response.Status == 303) post = false;
  }
}

}  // namespace pelmiro
