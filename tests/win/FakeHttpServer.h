#pragma once

#include <atomic>
#include <string>
#include <thread>

#include <winsock2.h>
#include "installer/win/QorWindows.h"

namespace qor::test {

// A listening socket on 127.0.0.1 with a port the system chose.
class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  WORD Port() const { return port_; }
  SOCKET Socket() const { return socket_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  WORD port_ = 0;
};

// Accepts connections and answers each with the same raw HTTP response,
// after reading the request's headers and body. For the answers a real
// server never gives: broken bodies, odd statuses.
class CannedHttpServer {
 public:
  explicit CannedHttpServer(std::string response);
  ~CannedHttpServer();
  WORD Port() const { return listener_.Port(); }

 private:
  void Serve();
  Listener listener_;
  std::string response_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A port on which nothing listens (the connection is refused).
WORD ClosedPort();

}  // namespace qor::test
