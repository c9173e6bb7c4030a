#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qor::test {

// One answer as it came over the wire.
struct RawAnswer {
  int status = 0;
  std::string head;  // status line and header fields
  std::string body;
  bool Closes() const;  // "Connection: close"
};

// A plain TCP connection to the server on loopback, for bytes no HTTP client
// library would send: partial heads, endless lines, bodies that lie.
class RawConnection {
 public:
  // Connects from the given loopback address (any of 127.0.0.0/8), so a
  // test can stand for several clients.
  explicit RawConnection(int port, const char* from = "127.0.0.1");
  ~RawConnection();
  RawConnection(RawConnection&& other) noexcept;
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False once the server has closed or reset the connection.
  bool Send(std::string_view bytes);
  // Sends `total` bytes of `fill` in pieces; stops early, returning how many
  // went out, when the server stops taking them.
  size_t SendRepeated(char fill, size_t total);
  // Reads one answer with a Content-Length body; nothing when the connection
  // ends or `limit` passes first.
  std::optional<RawAnswer> ReadAnswer(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Reads until the server closes the connection; false when `limit` passes first.
  // Whatever arrived meanwhile goes into *rest.
  bool WaitForClose(std::chrono::milliseconds limit, std::string* rest = nullptr);
  // Whether the server has already closed the connection (waits a millisecond at most).
  bool ClosedByServer();

 private:
  // Up to `size` bytes within the time left; 0 at the end of the stream, -1 when the time is up.
  long Receive(char* buffer, size_t size, std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::string pending_;  // read past the previous answer
};

// One request on a fresh connection from the given loopback address, and its
// answer; nothing when the request cannot be sent or no answer comes within
// `limit`.
std::optional<RawAnswer> Exchange(int port, const std::string& request,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10),
                                  const char* from = "127.0.0.1");

// The password every test server is started with.
inline constexpr char kServerPassword[] = "s3cret-480917";

// The Authorization field's value for the password and the user ("system"
// unless named).
std::string BasicCredentials(const std::string& password = kServerPassword, const std::string& user = "system");

// A POST to the lookup path as the installer sends it, with Basic
// credentials, extra header lines ("Name: value\r\n" each) and the body;
// Content-Length is the body's unless another is given.
std::string PostRequest(int port, const std::string& password, const std::string& body,
                        const std::string& extraHeaders = "", std::optional<size_t> contentLength = std::nullopt);
// The installer's lookup of a key.
std::string LookupRequest(int port, const std::string& key, const std::string& password);
// Its body.
std::string LookupBody(const std::string& key);

// A lookup of PsVersion in progress: its head asks for "100 Continue", which
// comes once the server has the head, then the first `bodySent` bytes of its
// body follow. Raises std::runtime_error when the server does not go along.
RawConnection LookupInProgress(int port, size_t bodySent, const char* from = "127.0.0.1");

}  // namespace qor::test
