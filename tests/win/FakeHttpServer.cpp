#include "FakeHttpServer.h"

#include <ws2tcpip.h>

#include <stdexcept>

namespace qor::test {
namespace {

struct WinsockStartup {
  WinsockStartup() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  }
};

// A function-local static, so WSAStartup runs once, the first time a Listener is built.
void EnsureWinsock() { static WinsockStartup startup; }

// Reads one request: headers up to the blank line, then Content-Length bytes.
void ReadRequest(SOCKET s) {
  std::string data;
  char buffer[4096];
  size_t need = std::string::npos;
  // need stays npos until the blank line arrives; with that line starting at index 100 and
  // Content-Length: 20, need becomes 100 + 4 + 20 = 124.
  while (need == std::string::npos || data.size() < need) {
    const int n = ::recv(s, buffer, sizeof(buffer), 0);
    // A closed connection or an error ends the read with whatever has arrived.
    if (n <= 0) return;
    data.append(buffer, n);
    const auto end = data.find("\r\n\r\n");
    if (need == std::string::npos && end != std::string::npos) {
      size_t length = 0;
      const auto at = data.find("Content-Length:");
      // stoul skips the space after the colon and stops at the carriage return; the match is
      // case-sensitive and only counts inside the headers.
      if (at != std::string::npos && at < end) length = std::stoul(data.substr(at + 15));
      need = end + 4 + length;
    }
  }
}

}  // namespace

Listener::Listener() {
  EnsureWinsock();
  socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // sin_port is left 0, so bind takes any free port, which getsockname then reports.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof(address);
  if (socket_ == INVALID_SOCKET || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(socket_, 8) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
}

Listener::~Listener() { ::closesocket(socket_); }

CannedHttpServer::CannedHttpServer(std::string response)
    : response_(std::move(response)), thread_([this] { Serve(); }) {}

CannedHttpServer::~CannedHttpServer() {
  // Serve sees stop_ within one 50 ms select bound, so the join does not wait on a blocked accept.
  stop_ = true;
  thread_.join();
}

void CannedHttpServer::Serve() {
  // Waits in select with a short bound rather than in accept: closing a
  // socket does not reliably wake an accept blocked in another thread.
  while (!stop_) {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener_.Socket(), &ready);
    timeval bound{0, 50000};
    // A result of 1 means a connection is pending; a timeout or an error just loops back to the
    // stop_ check.
    if (::select(0, &ready, nullptr, nullptr, &bound) != 1) continue;
    const SOCKET client = ::accept(listener_.Socket(), nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    ReadRequest(client);
    ::send(client, response_.data(), static_cast<int>(response_.size()), 0);
    ::shutdown(client, SD_SEND);
    ::closesocket(client);
  }
}

WORD ClosedPort() {
  Listener listener;
  return listener.Port();  // closed again when the listener goes
}

}  // namespace qor::test
