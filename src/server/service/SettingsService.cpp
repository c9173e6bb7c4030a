#include "server/service/SettingsService.h"

#include <charconv>

#include "core/Base64.h"
#include "core/OptionLookup.h"
#include "core/SettingsWire.h"
#include "server/release/Releases.h"
#include "server/service/ConstantTimeEquals.h"
#include "server/service/RequestBody.h"

namespace qor::server {
namespace {

HttpAnswer Answer(int status, std::string body, bool deflateBack) {
  wire::WireBody wireBody = deflateBack ? wire::EncodeBody(std::move(body)) : wire::WireBody{std::move(body), false};
  HttpAnswer answer{status, {{"Content-Type", std::string(wire::kJsonType)}}, std::move(wireBody.bytes)};
  if (wireBody.deflated) answer.headers.emplace_back("Content-Encoding", std::string(wire::kDeflate));
  return answer;
}

HttpAnswer Refuse(int status, const std::string& message, bool deflateBack) {
  return Answer(status, wire::EncodeError(message), deflateBack);
}

HttpAnswer TooLarge(bool deflateBack) {
  return Refuse(413, "the request is larger than " + std::to_string(wire::kMaxBodyBytes) + " bytes", deflateBack);
}

enum class Credentials { kRight, kWrong, kUnreadable };

// Whether the Authorization field carries the configured user and password.
// Only a readable Basic pair counts as a guess for the login throttle.
Credentials CheckCredentials(std::string_view header, const ServerConfig& config) {
  constexpr std::string_view kBasic = "Basic ";
  if (header.substr(0, kBasic.size()) != kBasic) return Credentials::kUnreadable;
  const auto decoded = Base64Decode(header.substr(kBasic.size()));
  if (!decoded) return Credentials::kUnreadable;
  const auto colon = decoded->find(':');
  if (colon == std::string::npos) return Credentials::kUnreadable;
  // Both halves are compared in full, so timing tells nothing about which was wrong.
  const bool userOk = ConstantTimeEquals(decoded->substr(0, colon), config.user);
  const bool passwordOk = ConstantTimeEquals(decoded->substr(colon + 1), config.password);
  return userOk && passwordOk ? Credentials::kRight : Credentials::kWrong;
}

std::optional<size_t> ContentLength(std::string_view text) {
  size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A lookup whose head passed every check: takes its body, then answers.
class LookupExchange : public HttpExchange {
 public:
  LookupExchange(std::shared_ptr<const ServerConfig> config, OptionStore& store, DatabaseWatch& database, bool deflated,
                 LargeBodySlots& slots, bool deflateBack)
      : config_(std::move(config)),
        store_(store),
        database_(database),
        body_(deflated, slots),
        deflateBack_(deflateBack) {}

  void Take(std::string_view piece) override { body_.Take(piece); }

  HttpAnswer Finish() override {
    switch (body_.Finish()) {
      case RequestBody::Outcome::kTooLarge:
        return TooLarge(deflateBack_);
      case RequestBody::Outcome::kMalformed:
        return Refuse(400, "malformed request: the body is not one complete deflate stream", deflateBack_);
      case RequestBody::Outcome::kNoSlot: {
        HttpAnswer busy = Refuse(503, "the server is busy with other large requests; try again", deflateBack_);
        busy.headers.emplace_back("Retry-After", "1");
        return busy;
      }
      case RequestBody::Outcome::kComplete:
        break;
    }
    std::string error;
    const auto command = wire::DecodeRequest(body_.Text(), &error);
    if (!command) return Refuse(400, "malformed request: " + error, deflateBack_);
    const RecognisedLookup lookup = RecogniseOptionLookup(*command);
    if (!lookup.ok) return Refuse(400, "only the option lookup is accepted: " + lookup.reason, deflateBack_);
    // A key outside the readable ones answers exactly as a key without rows.
    if (config_->readable.count(lookup.key) == 0) return Answer(200, wire::EncodeRows({}), deflateBack_);
    std::vector<std::string> values;
    try {
      values = store_.Lookup(lookup.key);
    } catch (const DatabaseUnavailable& e) {
      database_.Lost(e.what());
      HttpAnswer answer = Refuse(503, "the settings database cannot be reached; try again later", deflateBack_);
      answer.headers.emplace_back("Retry-After", "5");
      return answer;
    }
    database_.Reached();
    return Answer(200, wire::EncodeRows(values), deflateBack_);
  }

 private:
  const std::shared_ptr<const ServerConfig> config_;
  OptionStore& store_;
  DatabaseWatch& database_;
  RequestBody body_;
  bool deflateBack_;
};

// A refusal decided from the head, held until the body the client announced
// has arrived. Closing with body bytes still unread makes the kernel reset
// the connection, and a client still sending its body (WinHTTP sends it after
// the head) then sees the reset instead of the refusal. Only small bodies are
// waited for; the bytes are dropped unread, so none can become a request.
class RefusalAfterBody : public HttpExchange {
 public:
  explicit RefusalAfterBody(HttpAnswer refusal) : refusal_(std::move(refusal)) {}
  void Take(std::string_view) override {}
  HttpAnswer Finish() override { return std::move(refusal_); }

 private:
  HttpAnswer refusal_;
};

// The most body bytes a refusal waits for: a lookup is far smaller.
constexpr size_t kBodyWaitedForRefusal = 64 * 1024;

}  // namespace

SettingsService::SettingsService(const LiveConfig& config, OptionStore& store, Metrics& metrics)
    : config_(config),
      store_(store),
      metrics_(metrics),
      path_(wire::LookupPath(config.Current()->context)),
      database_(metrics),
      health_(store, database_) {}

HttpAnswer SettingsService::Refusal(int status, const std::string& message) { return Refuse(status, message, false); }

HttpAnswer SettingsService::Unauthorised(bool deflateBack) const {
  HttpAnswer answer = Refuse(401, "wrong user or password", deflateBack);
  answer.headers.emplace_back("WWW-Authenticate", "Basic realm=\"qor-settings\"");
  return answer;
}

HttpAnswer SettingsService::Health() {
  if (!health_.Up(HealthCheck::Clock::now())) return HttpAnswer{503, {{"Content-Type", "text/plain"}}, "unavailable\n"};
  return HttpAnswer{200, {{"Content-Type", "text/plain"}}, "ok\n"};
}

HttpAnswer SettingsService::MetricsPage(const HttpHead& head) {
  if (head.method != "GET" || head.path != "/metrics") {
    return HttpAnswer{404, {{"Content-Type", "text/plain"}}, "only GET /metrics here\n"};
  }
  Health();
  try {
    metrics_.TimestampExpires(TimestampExpiry(store_).value_or(0));
  } catch (const std::exception&) {
    // A database out of reach keeps the last expiry read; database_up says why.
  }
  return HttpAnswer{200, {{"Content-Type", Metrics::kContentType}}, metrics_.Text()};
}

std::variant<HttpAnswer, std::unique_ptr<HttpExchange>> SettingsService::Start(const HttpHead& head) {
  auto start = Decide(head);
  auto* refusal = std::get_if<HttpAnswer>(&start);
  if (!refusal) return start;
  // A larger or unannounced body is not waited for: the answer goes out at
  // once and the connection closes.
  const auto length = ContentLength(head.header("Content-Length"));
  if (!length || *length == 0 || *length > kBodyWaitedForRefusal) return start;
  return std::make_unique<RefusalAfterBody>(std::move(*refusal));
}

std::variant<HttpAnswer, std::unique_ptr<HttpExchange>> SettingsService::Decide(const HttpHead& head) {
  if (head.method == "GET" && head.path == "/healthz") return Health();
  const bool deflateBack = head.header("Accept-Encoding").find(wire::kDeflate) != std::string_view::npos;
  if (head.method != "POST" || head.path != path_) {
    return Refuse(404, "no such resource: " + std::string(head.method) + " " + std::string(head.path), deflateBack);
  }

  // The right password is never kept waiting, nor does it clear the
  // address: whoever shares an address with a guesser (behind one NAT) is
  // served, and the guesser stays slowed down.
  auto config = config_.Current();
  const Credentials credentials = CheckCredentials(head.header("Authorization"), *config);
  if (credentials != Credentials::kRight) {
    const std::string client(head.client);
    const auto now = LoginThrottle::Clock::now();
    if (const auto wait = throttle_.Wait(client, now); wait > LoginThrottle::Clock::duration::zero()) {
      metrics_.BackoffRefused();
      const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
      HttpAnswer answer =
          Refuse(429, "too many wrong passwords from " + client + "; try again in " + std::to_string(seconds) + " s",
                 deflateBack);
      answer.headers.emplace_back("Retry-After", std::to_string(seconds));
      return answer;
    }
    if (credentials == Credentials::kWrong) throttle_.Failed(client, now);
    return Unauthorised(deflateBack);
  }

  // The protocol has exactly one content-coding.
  const std::string_view coding = head.header("Content-Encoding");
  if (!coding.empty() && coding != wire::kDeflate) {
    return Refuse(415, "unsupported content-coding \"" + std::string(coding) + "\" (deflate only)", deflateBack);
  }
  const bool deflated = !coding.empty();
  if (const auto length = ContentLength(head.header("Content-Length"));
      length && *length > RequestBody::MaxWireBytes(deflated)) {
    return TooLarge(deflateBack);
  }
  return std::make_unique<LookupExchange>(std::move(config), store_, database_, deflated, largeBodies_, deflateBack);
}

}  // namespace qor::server
