#include "RawConnection.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "core/Base64.h"
#include "core/OptionLookup.h"
#include "core/SettingsWire.h"

namespace qor::test {
namespace {

// Casting each char to unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The value of a header field in a head, empty when absent.
std::string FieldValue(const std::string& head, const std::string& name) {
  // Matching on a lowercased copy makes the name case-insensitive, and its offsets still fit head
  // because lowercasing keeps the length. The leading "\r\n" keeps the status line from matching.
  const std::string lower = Lower(head);
  const auto at = lower.find("\r\n" + Lower(name) + ":");
  if (at == std::string::npos) return {};
  // at + 3 + name.size() skips "\r\n", the name and the colon. For "\r\nContent-Length: 12" that
  // lands on the space, which find_first_not_of then skips.
  const auto start = head.find_first_not_of(' ', at + 3 + name.size());
  return head.substr(start, head.find("\r\n", start) - start);
}

}  // namespace

// The value is lowercased, so "Close" also counts, but "close, foo" does not.
bool RawAnswer::Closes() const { return Lower(FieldValue(head, "Connection")) == "close"; }

// Binding before connecting makes `from` the source address the server sees.
RawConnection::RawConnection(int port, const char* from) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
      connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof(server)) != 0) {
    // A throwing constructor runs no destructor, so the socket is closed here.
    if (fd_ >= 0) close(fd_);
    throw std::runtime_error("cannot connect from " + std::string(from) + " to port " + std::to_string(port));
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

// The moved-from object gets -1, so its destructor closes nothing.
RawConnection::RawConnection(RawConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)) {}

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // With MSG_NOSIGNAL, a peer that has closed yields an error instead of SIGPIPE ending the test
    // process.
    const auto sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

size_t RawConnection::SendRepeated(char fill, size_t total) {
  // Pieces are 64 KiB. A total of 100000 goes out as 65536 and then 34464 bytes.
  const std::string piece(64 * 1024, fill);
  size_t sent = 0;
  while (sent < total && Send(std::string_view(piece).substr(0, std::min(piece.size(), total - sent)))) {
    sent += std::min(piece.size(), total - sent);
  }
  return sent;
}

long RawConnection::Receive(char* buffer, size_t size, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return -1;
    pollfd p{fd_, POLLIN, 0};
    // A poll timeout or error loops back, and the recomputed time left then returns -1 once the
    // deadline has passed.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const auto got = recv(fd_, buffer, size, 0);
    if (got < 0 && errno == EINTR) continue;
    return got < 0 ? 0 : got;  // a reset ends the stream as a close does
  }
}

std::optional<RawAnswer> RawConnection::ReadAnswer(std::chrono::milliseconds limit) {
  // One deadline covers the whole answer, so a server trickling bytes cannot stretch it.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[65536];
  // Appends reads to pending_ until it holds `needed` bytes, and fails at end of stream or at the
  // deadline.
  auto fill = [&](size_t needed) {
    while (pending_.size() < needed) {
      const long got = Receive(buffer, sizeof(buffer), deadline);
      if (got <= 0) return false;
      pending_.append(buffer, static_cast<size_t>(got));
    }
    return true;
  };
  size_t end;
  // pending_ may already hold a whole answer left over from the previous read.
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill(pending_.size() + 1)) return std::nullopt;
  }
  RawAnswer answer;
  answer.head = pending_.substr(0, end);
  // Takes the three characters after the first space: "HTTP/1.1 100 Continue" gives 100.
  answer.status = std::stoi(answer.head.substr(answer.head.find(' ') + 1, 3));
  const std::string length = FieldValue(answer.head, "Content-Length");
  const size_t bodySize = length.empty() ? 0 : std::stoul(length);
  // With the blank line ending at end = 40 and a 12-byte body, this waits for 56 bytes.
  if (!fill(end + 4 + bodySize)) return std::nullopt;
  answer.body = pending_.substr(end + 4, bodySize);
  // Bytes past this answer stay in pending_ for the next call.
  pending_.erase(0, end + 4 + bodySize);
  return answer;
}

bool RawConnection::WaitForClose(std::chrono::milliseconds limit, std::string* rest) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Bytes already buffered move into *rest first, so nothing read earlier is lost.
  if (rest) *rest = std::exchange(pending_, {});
  char buffer[65536];
  for (;;) {
    const long got = Receive(buffer, sizeof(buffer), deadline);
    if (got < 0) return false;
    if (got == 0) return true;
    if (rest) rest->append(buffer, static_cast<size_t>(got));
  }
}

// This is true only if end of stream arrives within a millisecond.
bool RawConnection::ClosedByServer() { return WaitForClose(std::chrono::milliseconds(1)); }

std::string BasicCredentials(const std::string& password, const std::string& user) {
  return "Basic " + Base64Encode(user + ":" + password);
}

std::string PostRequest(int port, const std::string& password, const std::string& body, const std::string& extraHeaders,
                        std::optional<size_t> contentLength) {
  // A given contentLength overrides the body's size, so tests can send lengths that lie.
  return "POST " + wire::LookupPath("datasnap/") + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nAuthorization: " + BasicCredentials(password) + "\r\nContent-Type: application/json; charset=utf-8\r\n" +
         extraHeaders + "Content-Length: " + std::to_string(contentLength.value_or(body.size())) + "\r\n\r\n" + body;
}

std::string LookupRequest(int port, const std::string& key, const std::string& password) {
  return PostRequest(port, password, LookupBody(key));
}

std::string LookupBody(const std::string& key) { return wire::EncodeRequest(OptionLookupCommand(key)); }

RawConnection LookupInProgress(int port, size_t bodySent, const char* from) {
  RawConnection connection(port, from);
  const std::string body = LookupBody("PsVersion");
  const std::string request = PostRequest(port, kServerPassword, body, "Expect: 100-continue\r\n");
  // Only the head goes out, because the server must answer with 100 before any body is sent.
  if (!connection.Send(request.substr(0, request.size() - body.size()))) {
    throw std::runtime_error("the server took no head");
  }
  const auto carryOn = connection.ReadAnswer();
  if (!carryOn || carryOn->status != 100) throw std::runtime_error("the server did not ask for the body");
  // substr clamps a bodySent larger than the body to the whole body.
  if (!connection.Send(body.substr(0, bodySent))) throw std::runtime_error("the server took no body");
  return connection;
}

std::optional<RawAnswer> Exchange(int port, const std::string& request, std::chrono::milliseconds limit,
                                  const char* from) {
  RawConnection connection(port, from);
  if (!connection.Send(request)) return std::nullopt;
  return connection.ReadAnswer(limit);
}

}  // namespace qor::test
