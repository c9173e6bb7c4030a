#include "server/http/HttpDaemon.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>

#include <strings.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include "server/http/ConnectionTable.h"
#include "server/http/FramingCheck.h"
#include "server/process/LogText.h"
#include "server/process/UniqueFd.h"

namespace qor::server {
namespace {

using Clock = ConnectionTable::Clock;

constexpr auto kHeadTime = std::chrono::seconds(10);
constexpr auto kRequestTime = std::chrono::seconds(30);
constexpr unsigned kSilentSeconds = 10;
constexpr size_t kMemoryPerConnection = 16 * 1024;
constexpr unsigned kMaxHeaderFields = 64;
constexpr int kRequestsPerConnection = 1000;
// How late past its deadline a connection may be stopped.
constexpr auto kWatchInterval = std::chrono::milliseconds(200);

// A listening TCP socket, non-blocking: the library's threads all wait on it.
UniqueFd Listen(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  const std::string service = std::to_string(port);
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    throw std::runtime_error("cannot resolve " + host + ": " + gai_strerror(rc));
  }
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
  std::string why = "no address";
  for (const addrinfo* a = found; a; a = a->ai_next) {
    UniqueFd fd(socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    const int on = 1;
    if (fd && setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0 &&
        bind(fd.Get(), a->ai_addr, a->ai_addrlen) == 0 && listen(fd.Get(), SOMAXCONN) == 0) {
      return fd;
    }
    why = std::strerror(errno);
  }
  throw std::runtime_error("cannot listen on " + host + ":" + service + ": " + why);
}

int BoundPort(const UniqueFd& listener) {
  sockaddr_storage address{};
  socklen_t size = sizeof(address);
  getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (address && address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof(text));
  } else if (address && address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof(text));
  }
  return text;
}

// One per connection, from the library's start notification to its close.
struct Connection {
  std::string peer;
  bool viaProxy = false;  // the peer is a trusted proxy
  ConnectionTable::Handle entry;
};

// One per request, from its complete head to its completion.
struct Request {
  Connection& connection;
  int ordinal;  // among the connection's requests, from 1
  Clock::time_point start;
  std::string client;  // the peer, or the client a trusted proxy names
  std::unique_ptr<HttpExchange> exchange;
  int status = 0;  // of the answer, once queued
};

// Every value of a header field (any letter case), in the order received.
std::vector<std::string_view> FieldValues(MHD_Connection* c, const char* name) {
  struct Search {
    const char* name;
    std::vector<std::string_view> values;
  } search{name, {}};
  MHD_get_connection_values(
      c, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, const char* value) {
        auto& s = *static_cast<Search*>(cls);
        if (strcasecmp(key, s.name) == 0) s.values.emplace_back(value ? value : "");
        return MHD_YES;
      },
      &search);
  return search.values;
}

// The X-Forwarded-For fields as one list.
std::string ForwardedFor(MHD_Connection* c) {
  std::string joined;
  for (const auto value : FieldValues(c, "X-Forwarded-For")) {
    if (!joined.empty()) joined += ',';
    joined += value;
  }
  return joined;
}

// Logs the exception being handled. Never throws: it runs at the edge of the
// library's callbacks, which are C and have nothing to unwind into.
void LogCurrentException(const char* context) noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      LogLine(std::string(context) + ": " + e.what());
    } catch (...) {
      LogLine(std::string(context) + ": unknown failure");
    }
  } catch (...) {
  }
}

struct StopDaemon {
  void operator()(MHD_Daemon* daemon) const {
    // Quiesced first, so the library leaves the listening socket (ours) open.
    MHD_quiesce_daemon(daemon);
    MHD_stop_daemon(daemon);
  }
};

}  // namespace

struct HttpDaemon::Impl {
  Impl(const HttpDaemonOptions& options, HttpRoute route, HttpRefusal refuse, Metrics& metrics);

  static void OnConnection(void* cls, MHD_Connection* c, void** socketContext, MHD_ConnectionNotificationCode code);
  static MHD_Result OnRequest(void* cls, MHD_Connection* c, const char* url, const char* method, const char* version,
                              const char* upload, size_t* uploadSize, void** requestContext);
  static void OnCompleted(void* cls, MHD_Connection* c, void** requestContext, MHD_RequestTerminationCode code);
  static void OnLibraryMessage(void* cls, const char* format, va_list args);

  MHD_Result Handle(MHD_Connection* c, const char* url, const char* method, const char* upload, size_t* uploadSize,
                    void** requestContext);
  MHD_Result Answer(MHD_Connection* c, Request& request, HttpAnswer answer, bool bodyUnread, const char* method,
                    const char* url);

  // Members in this order: the library stops (and reports every close)
  // before the watchdog ends, both before the table and the socket go.
  UniqueFd listener;
  Metrics& metrics;
  const TrustedProxies trustedProxies;
  ConnectionTable table;
  HttpRoute route;
  HttpRefusal refuse;
  std::atomic<bool> started{false};
  std::atomic<bool> stopping{false};
  std::jthread watchdog;
  std::unique_ptr<MHD_Daemon, StopDaemon> daemon;
};

HttpDaemon::Impl::Impl(const HttpDaemonOptions& options, HttpRoute routeIn, HttpRefusal refuseIn, Metrics& metricsIn)
    : listener(Listen(options.host, options.port)),
      metrics(metricsIn),
      trustedProxies(options.trustedProxies),
      table(ConnectionTable::Limits{kHeadTime, kRequestTime,
                                    static_cast<size_t>(options.connections - options.connections / 8),
                                    static_cast<size_t>(options.connectionsPerAddress)},
            metrics),
      route(std::move(routeIn)),
      refuse(std::move(refuseIn)) {
  watchdog = std::jthread([this](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock<std::mutex> lock(mutex);
    while (!wake.wait_for(lock, stop, kWatchInterval, [&stop] { return stop.stop_requested(); })) {
      table.StopOverdue(Clock::now());
    }
  });
  // MHD_USE_ITC: quiescing a daemon with its own threads needs it. The
  // logger goes first so that no option's complaint reaches the library's
  // own (unescaped) logger. One thread is no pool: the library's own thread
  // serves (a pool of 1 would only put a warning in the log).
  // clang-format off
  daemon.reset(MHD_start_daemon(
      MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_ERROR_LOG, 0, nullptr, nullptr, &Impl::OnRequest, this,
      MHD_OPTION_EXTERNAL_LOGGER, &Impl::OnLibraryMessage, this,
      MHD_OPTION_LISTEN_SOCKET, listener.Get(),
      MHD_OPTION_THREAD_POOL_SIZE, options.threads > 1 ? static_cast<unsigned>(options.threads) : 0u,
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(options.connections),
      MHD_OPTION_CONNECTION_TIMEOUT, kSilentSeconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kMemoryPerConnection,
      MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection, this,
      MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, this,
      MHD_OPTION_END));
  // clang-format on
  if (!daemon) throw std::runtime_error("the HTTP library did not start (see the lines above)");
  started = true;
}

void HttpDaemon::Impl::OnConnection(void* cls, MHD_Connection* c, void** socketContext,
                                    MHD_ConnectionNotificationCode code) {
  auto& self = *static_cast<Impl*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    try {
      auto connection = std::make_unique<Connection>();
      connection->peer = AddressText(MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)->client_addr);
      connection->viaProxy = self.trustedProxies.Contains(connection->peer);
      connection->entry = self.table.Opened(MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd,
                                            connection->viaProxy ? std::string() : connection->peer, Clock::now());
      *socketContext = connection.release();
      self.metrics.Opened();
    } catch (...) {
      // Left without a context: its first request closes it.
      LogCurrentException("cannot track a connection");
    }
    return;
  }
  if (auto* connection = static_cast<Connection*>(*socketContext)) {
    self.table.Closed(connection->entry);
    self.metrics.Closed();
    delete connection;
  }
}

MHD_Result HttpDaemon::Impl::OnRequest(void* cls, MHD_Connection* c, const char* url, const char* method,
                                       const char* /*version*/, const char* upload, size_t* uploadSize,
                                       void** requestContext) {
  auto& self = *static_cast<Impl*>(cls);
  try {
    return self.Handle(c, url, method, upload, uploadSize, requestContext);
  } catch (...) {
    LogCurrentException("internal error");
  }
  // After a failure the request's state is unknown: answer once if possible, then close.
  try {
    if (auto* request = static_cast<Request*>(*requestContext)) {
      request->exchange.reset();
      return self.Answer(c, *request, self.refuse(500, "internal error of the settings server"), true, method, url);
    }
  } catch (...) {
    LogCurrentException("cannot answer after an internal error");
  }
  return MHD_NO;
}

MHD_Result HttpDaemon::Impl::Handle(MHD_Connection* c, const char* url, const char* method, const char* upload,
                                    size_t* uploadSize, void** requestContext) {
  auto* request = static_cast<Request*>(*requestContext);
  if (!request) {
    auto* connection =
        static_cast<Connection*>(MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT)->socket_context);
    if (!connection) return MHD_NO;
    request = new Request{
        *connection, table.HeadReceived(connection->entry), Clock::now(),
        connection->viaProxy ? trustedProxies.ClientOf(connection->peer, ForwardedFor(c)) : connection->peer, nullptr};
    *requestContext = request;
    if (MHD_get_connection_values(c, MHD_HEADER_KIND, nullptr, nullptr) > static_cast<int>(kMaxHeaderFields)) {
      return Answer(c, *request, refuse(431, "more than " + std::to_string(kMaxHeaderFields) + " header fields"), true,
                    method, url);
    }
    if (const std::string fault = FramingFault(
            {FieldValues(c, MHD_HTTP_HEADER_CONTENT_LENGTH), FieldValues(c, MHD_HTTP_HEADER_TRANSFER_ENCODING)});
        !fault.empty()) {
      return Answer(c, *request, refuse(400, "malformed request: " + fault), true, method, url);
    }
    const HttpHead head{method, url, request->client, [c](const char* name) {
                          const char* value = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
                          return value ? std::string_view(value) : std::string_view();
                        }};
    auto start = route(head);
    if (auto* answer = std::get_if<HttpAnswer>(&start))
      return Answer(c, *request, std::move(*answer), true, method, url);
    request->exchange = std::move(std::get<std::unique_ptr<HttpExchange>>(start));
    return MHD_YES;
  }
  if (*uploadSize > 0) {
    request->exchange->Take(std::string_view(upload, *uploadSize));
    *uploadSize = 0;
    return MHD_YES;
  }
  return Answer(c, *request, request->exchange->Finish(), false, method, url);
}

MHD_Result HttpDaemon::Impl::Answer(MHD_Connection* c, Request& request, HttpAnswer answer, bool bodyUnread,
                                    const char* method, const char* url) {
  const std::unique_ptr<MHD_Response, decltype(&MHD_destroy_response)> response(
      MHD_create_response_from_buffer(answer.body.size(), answer.body.data(), MHD_RESPMEM_MUST_COPY),
      MHD_destroy_response);
  if (!response) return MHD_NO;
  for (const auto& [name, value] : answer.headers) MHD_add_response_header(response.get(), name.c_str(), value.c_str());
  if (bodyUnread || answer.status != 200 || request.ordinal >= kRequestsPerConnection || stopping) {
    MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONNECTION, "close");
  }
  if (answer.status != 200) LogRequest(request.client, method, url, answer.status);
  request.status = answer.status;
  return MHD_queue_response(c, static_cast<unsigned>(answer.status), response.get());
}

void HttpDaemon::Impl::OnCompleted(void* cls, MHD_Connection* /*c*/, void** requestContext,
                                   MHD_RequestTerminationCode /*code*/) {
  auto& self = *static_cast<Impl*>(cls);
  const std::unique_ptr<Request> request(static_cast<Request*>(*requestContext));
  *requestContext = nullptr;
  try {
    if (!request) return;
    const auto now = Clock::now();
    self.table.Answered(request->connection.entry, now);
    if (request->status != 0) self.metrics.Answered(request->status, now - request->start);
  } catch (...) {
    LogCurrentException("cannot track an answer");
  }
}

void HttpDaemon::Impl::OnLibraryMessage(void* cls, const char* format, va_list args) {
  // Once started, the library only speaks of single connections (each one
  // stopped, each head too large): under attack that would be a line per
  // attempt. Refusals the route makes are logged in Answer.
  if (static_cast<Impl*>(cls)->started) return;
  char text[512];
  std::vsnprintf(text, sizeof(text), format, args);
  std::string_view message(text);
  while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  try {
    // The library quotes what clients sent in some of its messages.
    LogLine("http: " + EscapeForLog(message));
  } catch (...) {
    // Nothing to log with.
  }
}

HttpDaemon::HttpDaemon(const HttpDaemonOptions& options, HttpRoute route, HttpRefusal refuse, Metrics& metrics)
    : impl_(std::make_unique<Impl>(options, std::move(route), std::move(refuse), metrics)) {}

HttpDaemon::~HttpDaemon() = default;

int HttpDaemon::Port() const { return BoundPort(impl_->listener); }

void HttpDaemon::StopAccepting() {
  impl_->stopping = true;
  MHD_quiesce_daemon(impl_->daemon.get());
  // Quiescing only stops the library's accepting; shutting the socket down
  // also refuses the connections already queued on it and every new one.
  shutdown(impl_->listener.Get(), SHUT_RDWR);
}

void HttpDaemon::Finish(std::chrono::milliseconds grace) {
  impl_->table.WaitForRequests(Clock::now() + grace);
  impl_->daemon.reset();
}

}  // namespace qor::server
