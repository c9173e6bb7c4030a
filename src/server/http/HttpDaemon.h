#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "server/http/HttpExchange.h"
#include "server/http/TrustedProxies.h"
#include "server/process/Metrics.h"

namespace qor::server {

struct HttpDaemonOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  int threads = 2;
  int connections = 1024;          // open at once, at most
  int connectionsPerAddress = 64;  // open at once from one client address, at most
  // Connections from these take the client from X-Forwarded-For, and are
  // not bound per address (every client behind them shares their address).
  TrustedProxies trustedProxies;
};

// The HTTP layer over GNU libmicrohttpd: its own threads wait on all
// connections at once (epoll), so no thread ever waits on one slow client,
// and the route runs only once a head or a piece of a body is in. Bounds,
// all enforced before anything larger is buffered:
//  - at most `connections` open; past seven eighths of that, each new one
//    stops the connection that has waited longest for a head (or, when all
//    are in a request, the oldest request);
//  - at most `connectionsPerAddress` open from one address, the newcomer
//    stopping that address's one waiting longest for a head;
//  - the request head within 10 s of the connection's start or its previous
//    answer (which also bounds a kept-alive connection's idle time), the
//    whole request within 30 s, 10 s of silence at any point;
//  - 16 KiB per connection for the head (a longer line or more fields are
//    refused by the library with 414 or 431), 64 header fields;
//  - 1000 requests per connection.
// Every answer other than 200, and every answer sent before the body was
// read, closes the connection. A request whose body could end in more than
// one place (see FramingFault) is answered 400 from its head, before any of
// it is read. Each request, connection and eviction is counted in `metrics`.
class HttpDaemon {
 public:
  // Listens and serves; raises std::runtime_error when it cannot. The layer's
  // own refusals (too many header fields, a failure inside the route) take
  // their body from `refuse`.
  HttpDaemon(const HttpDaemonOptions& options, HttpRoute route, HttpRefusal refuse, Metrics& metrics);
  ~HttpDaemon();
  HttpDaemon(const HttpDaemon&) = delete;
  HttpDaemon& operator=(const HttpDaemon&) = delete;

  int Port() const;
  // Refuses every new connection from now on, and those not yet accepted.
  void StopAccepting();
  // After StopAccepting: lets the requests in progress finish for at most
  // `grace`, then closes every connection.
  void Finish(std::chrono::milliseconds grace);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qor::server
