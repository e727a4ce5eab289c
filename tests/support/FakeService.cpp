/*
 * Runs a loopback HTTP fake. Start binds a listening socket, where port 0 lets the kernel choose,
 * and starts an acceptor thread; AcceptLoop gives each accepted connection its own worker running
 * Serve. Serve reads one request, records it under mutex_, gets a reply from the handler, sends
 * it, then closes and records the connection. open_ counts unclosed connections, in_progress_
 * counts exchanges until EndExchange, and max_in_progress_ keeps the peak. The destructor sets
 * stop_, which the waiting loops check at least every PollStepMs.
 */
#include "FakeService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace pelmiro::test {
namespace {

using TClock = std::chrono::steady_clock;

// Upper bound of each wait, so a stop is noticed within about this many milliseconds.
constexpr int PollStepMs = 20;
// Connections beyond this are closed at once, unserved and unrecorded.
constexpr int MaxOpenConnections = 256;
constexpr std::size_t MaxHeadBytes = 64 * 1024;
constexpr std::size_t MaxBodyBytes = 8 * 1024 * 1024;
constexpr int ClientSilenceLimitMs = 10000;  // a client that stops sending its request
constexpr int StallLimitMs = 60000;          // a stalled reply waits this long for the client

std::string Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

std::string StatusLine(int status) {
  return "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
}

// ASCII only, independent of the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The value of header `name` (lower case) in `head`, or nothing.
bool HeaderValue(const std::string& head, std::string_view name, std::string& value) {
  // The search starts after the first CR LF, skipping the request line, and stops at the empty
  // line (end == start) or an unterminated line. Example: "Content-Length: 5" with name
  // "content-length" has ':' at index 14, matches, and yields "5".
  std::size_t pos = head.find("\r\n");
  while (pos != std::string::npos && pos + 2 < head.size()) {
    const std::size_t start = pos + 2;
    const std::size_t end = head.find("\r\n", start);
    if (end == std::string::npos || end == start) break;
    const std::string_view line(head.data() + start, end - start);
    // The colon must follow the name directly, and `name` must already be lower case, since only
    // the line's letters are lowered.
    if (line.size() > name.size() && line[name.size()] == ':') {
      bool same = true;
      for (std::size_t i = 0; i < name.size() && same; ++i) same = Lower(line[i]) == name[i];
      if (same) {
        std::string_view rest = line.substr(name.size() + 1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
          rest.remove_prefix(1);
        value = std::string(rest);
        return true;
      }
    }
    pos = end;
  }
  return false;
}

// True when the client has closed its end (or the socket broke).
bool PeerClosed(int fd) {
  // Zero timeout: this only inspects the current state and never blocks.
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLERR | POLLHUP | POLLRDHUP)) return true;
  char byte;
  // MSG_PEEK leaves the byte unread; a result of 0 means the client shut down its side.
  const ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace

TFakeReply TFakeReply::Text(int status, const std::string& body, const std::string& headers) {
  TFakeReply reply;
  reply.Bytes = StatusLine(status) + "Content-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n" + headers + "\r\n" + body;
  return reply;
}

TFakeReply TFakeReply::Chunked(int status, const std::string& body, std::size_t chunkSize,
                               const std::string& trailer) {
  static constexpr char Hex[] = "0123456789abcdef";
  TFakeReply reply;
  reply.Bytes = StatusLine(status) + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  // A chunk size of 0 would never advance the loop, so it is raised to 1.
  chunkSize = std::max<std::size_t>(chunkSize, 1);
  for (std::size_t at = 0; at < body.size(); at += chunkSize) {
    const std::size_t size = std::min(chunkSize, body.size() - at);
    std::string digits;
    // Hex digits without leading zeros, e.g. 26 gives "1a"; an empty body adds no chunk, only the
    // last one.
    for (std::size_t n = size; n > 0; n /= 16) digits.insert(digits.begin(), Hex[n % 16]);
    reply.Bytes += digits + "\r\n" + body.substr(at, size) + "\r\n";
  }
  // The last chunk, any trailer fields, then the empty line.
  reply.Bytes += "0\r\n" + trailer + "\r\n";
  return reply;
}

TFakeReply TFakeReply::UntilClose(int status, const std::string& body) {
  TFakeReply reply;
  reply.Bytes = StatusLine(status) + "Connection: close\r\n\r\n" + body;
  return reply;
}

TFakeReply TFakeReply::Redirect(int status, const std::string& location) {
  return Text(status, "moved", "Location: " + location + "\r\n");
}

TFakeService::TFakeService(THandler handler) : TFakeService(std::move(handler), 0) {}

TFakeService::TFakeService(THandler handler, int port) : handler_(std::move(handler)) {
  Start(port);
}

TFakeService::TFakeService(std::vector<TFakeReply> replies) : TFakeService(std::move(replies), 0) {}

TFakeService::TFakeService(std::vector<TFakeReply> replies, int port)
    : handler_([replies = std::move(replies)](const TFakeRequest&, int index) {
        if (replies.empty()) return TFakeReply::Text(500, "no reply scripted");
        return replies[std::min<std::size_t>(static_cast<std::size_t>(index), replies.size() - 1)];
      }) {
  Start(port);
}

TFakeService::~TFakeService() {
  // The acceptor joins every worker before returning; the listening socket is closed only after
  // that join, so it is never polled once closed.
  stop_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

void TFakeService::Start(int port) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("fake service: no socket");
  const int on = 1;
  // Lets a fixed port be bound again while earlier connections on it linger in TIME_WAIT.
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t length = sizeof address;
  // getsockname reads back the port the kernel picked when `port` is 0.
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 128) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    throw std::runtime_error("fake service: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // Started last, so port_ is set before any connection is served.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

std::string TFakeService::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<TFakeRequest> TFakeService::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<TFakeConnection> TFakeService::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

int TFakeService::MaxConcurrent() const {
  std::lock_guard lock(mutex_);
  return max_in_progress_;
}

bool TFakeService::WaitIdle(std::size_t connections, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  // With a predicate, wait_for returns its final value, so a timeout yields true only if the
  // condition held anyway; Serve notifies after each close.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return open_ == 0 && connections_.size() >= connections; });
}

void TFakeService::AcceptLoop() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // Accepts only when a connection is pending, so stop_ is rechecked every PollStepMs.
    if (poll(&p, 1, PollStepMs) <= 0) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;

    // Joins finished workers; only this thread touches workers_. A std::list keeps each element's
    // address while others are added or removed, which the worker lambda's &worker reference
    // needs.
    workers_.remove_if([](TWorker& worker) {
      if (!worker.Done) return false;
      worker.Thread.join();
      return true;
    });
    {
      std::lock_guard lock(mutex_);
      if (open_ >= MaxOpenConnections) {
        close(fd);
        continue;
      }
      ++open_;
      // An exchange counts as in progress from acceptance on.
      ++in_progress_;
      max_in_progress_ = std::max(max_in_progress_, in_progress_);
    }
    // A blocked send wakes up now and then to notice the stop.
    timeval step{0, PollStepMs * 1000};
    // With this timeout a full send buffer makes send fail with EAGAIN, and sendBytes retries only
    // after checking stop_.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &step, sizeof step);
    TWorker& worker = workers_.emplace_back();
    worker.Thread = std::thread([this, fd, &worker] {
      Serve(fd);
      worker.Done = true;
    });
  }
  // After the stop every worker leaves its loops within about PollStepMs, so these joins end.
  for (TWorker& worker : workers_) worker.Thread.join();
  workers_.clear();
}

// `counted` ensures in_progress_ drops once per connection, whether SendReply ended the exchange
// early or Serve does it at the end.
void TFakeService::EndExchange(bool& counted) {
  if (!counted) return;
  counted = false;
  std::lock_guard lock(mutex_);
  --in_progress_;
}

void TFakeService::Serve(int fd) {
  TFakeConnection record;
  bool counted = true;
  TFakeRequest request;
  // A failed read records no request and no reply, but the connection is still recorded, with
  // GotRequest false.
  if (ReadRequest(fd, request)) {
    record.GotRequest = true;
    int index = 0;
    {
      std::lock_guard lock(mutex_);
      // The index is the request's position in requests_, assigned under the lock in the order
      // requests were completely read.
      index = static_cast<int>(requests_.size());
      requests_.push_back(request);
    }
    TFakeReply reply;
    try {
      reply = handler_(request, index);
    } catch (...) {
      reply = TFakeReply::Text(500, "the test's handler failed");
    }
    SendReply(fd, reply, record, counted);
  }
  EndExchange(counted);
  close(fd);
  {
    std::lock_guard lock(mutex_);
    connections_.push_back(record);
    // Recording and decrementing under one lock before notifying lets WaitIdle see both changes
    // together.
    --open_;
  }
  changed_.notify_all();
}

bool TFakeService::ReadRequest(int fd, TFakeRequest& request) {
  std::string data;
  std::size_t headEnd = std::string::npos;
  std::size_t need = 0;
  auto lastByte = TClock::now();
  char buffer[16 * 1024];
  for (;;) {
    // Until the empty line is found the whole buffer is searched again on each pass; without
    // Content-Length the body is empty.
    if (headEnd == std::string::npos) {
      headEnd = data.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        headEnd += 4;
        request.Head = data.substr(0, headEnd);
        std::string length;
        if (HeaderValue(request.Head, "content-length", length)) {
          try {
            // A value that stoul cannot parse fails the read.
            need = std::stoul(length);
          } catch (...) {
            return false;
          }
          if (need > MaxBodyBytes) return false;
        }
      } else if (data.size() > MaxHeadBytes) {
        return false;
      }
    }
    // Example: a 38-byte head with Content-Length 5 waits for 43 bytes; bytes beyond that are
    // ignored.
    if (headEnd != std::string::npos && data.size() >= headEnd + need) break;
    // Silence is measured from the last received byte, so slow but steady clients are allowed.
    if (stop_ || TClock::now() - lastByte > std::chrono::milliseconds(ClientSilenceLimitMs)) {
      return false;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, PollStepMs) <= 0) continue;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    // 0 means the client closed before the request was complete.
    if (got <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(got));
    lastByte = TClock::now();
  }
  request.Body = data.substr(headEnd, need);
  // "GET /a HTTP/1.1" gives methodEnd 3, targetEnd 6, Target "/a"; without two spaces Method and
  // Target stay empty.
  const std::size_t methodEnd = request.Head.find(' ');
  const std::size_t targetEnd = request.Head.find(' ', methodEnd + 1);
  if (methodEnd != std::string::npos && targetEnd != std::string::npos) {
    request.Method = request.Head.substr(0, methodEnd);
    request.Target = request.Head.substr(methodEnd + 1, targetEnd - methodEnd - 1);
  }
  return true;
}

void TFakeService::SendReply(int fd, const TFakeReply& reply, TFakeConnection& record,
                             bool& counted) {
  // Sleeps in steps of at most PollStepMs, so a stop cuts the delay short.
  const auto sleepUnlessStopped = [this](int ms) {
    const auto until = TClock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && TClock::now() < until) {
      std::this_thread::sleep_for(
          std::min<TClock::duration>(std::chrono::milliseconds(PollStepMs), until - TClock::now()));
    }
  };
  // Sends bytes [from, to) of `bytes`; false when the client went away or the fake stops.
  const auto sendBytes = [&](const std::string& bytes, std::size_t from, std::size_t to) {
    while (from < to) {
      if (stop_) return false;
      const ssize_t sent = send(fd, bytes.data() + from, to - from, MSG_NOSIGNAL);
      if (sent < 0) {
        // The EAGAIN raised by the send timeout set in AcceptLoop leads back to the stop_ check.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        return false;
      }
      from += static_cast<std::size_t>(sent);
      // Counts only bytes the kernel accepted.
      record.BytesSent += static_cast<std::size_t>(sent);
    }
    return true;
  };
  const auto sendRange = [&](std::size_t from, std::size_t to) {
    return sendBytes(reply.Bytes, from, to);
  };

  if (reply.DelayMs > 0) sleepUnlessStopped(reply.DelayMs);
  // total is clamped to the reply's size, e.g. StallAfter 10 on 100 bytes sends 10.
  const bool stall = reply.StallAfter != TFakeReply::All;
  const std::size_t total = std::min(reply.StallAfter, reply.Bytes.size());
  // A complete reply leaves the count before its first byte; a stalled one stays counted until
  // Serve ends it.
  if (!stall) EndExchange(counted);

  if (reply.ByteIntervalMs > 0) {
    for (std::size_t i = 0; i < total; ++i) {
      // Checking the client before each byte notices its leaving even while send would still
      // succeed.
      if (PeerClosed(fd) || !sendRange(i, i + 1)) {
        record.PeerClosedEarly = true;
        return;
      }
      sleepUnlessStopped(reply.ByteIntervalMs);
    }
  } else if (!sendRange(0, total)) {
    record.PeerClosedEarly = true;
    return;
  }
  // Repeat is used only by replies that do not stall.
  if (!stall && !reply.Repeat.empty()) {
    // Only the client's leaving (or the fake's stop) ends this.
    while (sendBytes(reply.Repeat, 0, reply.Repeat.size())) {
    }
    // Set whenever the loop ends, a stop included.
    record.PeerClosedEarly = true;
    return;
  }

  // The FIN marks the end of the body for replies sent until close, while reading stays possible.
  if (!stall) shutdown(fd, SHUT_WR);
  // Wait for the client to close its end, so that closing ours never resets the connection
  // before the client has read everything; a stalled reply keeps the socket open meanwhile.
  const auto until = TClock::now() + std::chrono::milliseconds(stall ? StallLimitMs : 2000);
  char buffer[4096];
  // Ends when the client closes or fails, on stop, or at the deadline: 2 s after a full reply, 60
  // s for a stall.
  while (!stop_ && TClock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, PollStepMs) <= 0) continue;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

}  // namespace pelmiro::test
