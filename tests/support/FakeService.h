#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelmiro::test {

// One request as it reached the fake, byte for byte.
struct TFakeRequest {
  std::string Head;  // request line and headers, up to and including the empty line
  std::string Body;  // as many bytes as its Content-Length says
  std::string Method;
  std::string Target;
  std::string Raw() const { return Head + Body; }
};

// What the fake sends back on one connection.
struct TFakeReply {
  static constexpr std::size_t All = static_cast<std::size_t>(-1);

  std::string Bytes;             // the response, as it goes on the wire
  std::size_t StallAfter = All;  // send this many bytes, then go silent with the socket open
  int ByteIntervalMs = 0;        // > 0: one byte at a time, this far apart
  int DelayMs = 0;               // silence before the first byte
  // Sent over and over after `Bytes`, for as long as the client reads: a response without end.
  std::string Repeat{};

  // A status line, `headers` (each ending in CR LF), then the body by Content-Length.
  static TFakeReply Text(int status, const std::string& body, const std::string& headers = "");
  // The body in chunks of `chunkSize` bytes, by the chunked transfer coding; `trailer` (fields,
  // each ending in CR LF) follows the last chunk.
  static TFakeReply Chunked(int status, const std::string& body, std::size_t chunkSize,
                            const std::string& trailer = "");
  // No length at all: the body ends where the fake closes the connection.
  static TFakeReply UntilClose(int status, const std::string& body);
  // A redirect to `location`, with a small body of its own that the client drops.
  static TFakeReply Redirect(int status, const std::string& location);
};

// What happened on one connection, once it is over.
struct TFakeConnection {
  bool GotRequest = false;
  std::size_t BytesSent = 0;
  // The client closed before the fake had sent what the script said to send.
  bool PeerClosedEarly = false;
};

// A scriptable HTTP service on 127.0.0.1 with a port of its own, for tests and benchmarks.
// One request per connection; it answers, then closes (or stalls, as the reply says). It also
// counts how many exchanges were in progress at once. Stops by itself when destroyed.
class TFakeService {
 public:
  // `index` counts the requests in the order they were received, from 0.
  using THandler = std::function<TFakeReply(const TFakeRequest& request, int index)>;

  explicit TFakeService(THandler handler);
  // Answers the requests with `replies` in order; the last one answers every later request.
  explicit TFakeService(std::vector<TFakeReply> replies);
  // The same on a port of the caller's choosing (for a client built to reach that port); throws
  // std::runtime_error when the port is taken.
  TFakeService(std::vector<TFakeReply> replies, int port);
  TFakeService(THandler handler, int port);
  ~TFakeService();
  TFakeService(const TFakeService&) = delete;
  TFakeService& operator=(const TFakeService&) = delete;

  int Port() const { return port_; }
  std::string HostPort() const;  // "127.0.0.1:PORT"

  std::vector<TFakeRequest> Requests() const;
  // Closed connections, in the order they closed.
  std::vector<TFakeConnection> Connections() const;
  // The most exchanges in progress at once: each counts from the connection's acceptance until
  // the fake starts to send a complete reply (so a client that has read its whole reply can
  // never overlap the next connection by accident); a stalled reply counts until it closes.
  int MaxConcurrent() const;
  // Waits until every accepted connection is closed and `connections` have been; true when so.
  bool WaitIdle(std::size_t connections, int timeoutMs) const;

 private:
  struct TWorker {
    std::thread Thread;
    std::atomic<bool> Done{false};
  };

  void Start(int port = 0);
  void AcceptLoop();
  void Serve(int fd);
  bool ReadRequest(int fd, TFakeRequest& request);
  void SendReply(int fd, const TFakeReply& reply, TFakeConnection& record, bool& counted);
  void WaitForPeerClose(int fd, int limitMs, TFakeConnection& record);
  void EndExchange(bool& counted);

  THandler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::list<TWorker> workers_;  // the acceptor's alone

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<TFakeRequest> requests_;
  std::vector<TFakeConnection> connections_;
  int open_ = 0;
  int in_progress_ = 0;
  int max_in_progress_ = 0;
};

}  // namespace pelmiro::test
