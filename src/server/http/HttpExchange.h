#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// What the HTTP layer (HttpDaemon) and the application say to each other
// about one request. Nothing here knows the library under the layer.
namespace qor::server {

struct HttpAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// A request whose head is complete; its body has not been read yet.
struct HttpHead {
  std::string_view method;
  std::string_view path;    // percent-decoded
  std::string_view client;  // the peer's address
  // The first header field of that name (any letter case), empty when absent.
  std::function<std::string_view(const char* name)> header;
};

// The application's side of a request that goes on to its body.
class HttpExchange {
 public:
  virtual ~HttpExchange() = default;
  // The next piece of the body as it arrives.
  virtual void Take(std::string_view piece) = 0;
  // The body is complete: the answer.
  virtual HttpAnswer Finish() = 0;
};

// Answers a request from its head alone or takes its body. An answer given
// from the head goes out without the body being read, and the connection
// closes after it: leftover body bytes are never parsed as a next request.
using HttpRoute = std::function<std::variant<HttpAnswer, std::unique_ptr<HttpExchange>>(const HttpHead&)>;

// A refusal in the application's own format.
using HttpRefusal = std::function<HttpAnswer(int status, const std::string& message)>;

}  // namespace qor::server
