#pragma once

#include <memory>
#include <string>
#include <variant>

#include "server/config/LiveConfig.h"
#include "server/http/HttpExchange.h"
#include "server/process/Metrics.h"
#include "server/service/DatabaseWatch.h"
#include "server/service/HealthCheck.h"
#include "server/service/LargeBodySlots.h"
#include "server/service/LoginThrottle.h"
#include "server/store/OptionStore.h"

namespace qor::server {

// The lookup provider: POST <context>TSvrMethodCommon/dspCommandSQL with
// Basic credentials and a JSON command text; answers JSON rows. Only the
// installer's lookup statement is recognised, and only for a readable key;
// the key is bound as a parameter. Any other text is refused with 400 and
// never executed. Refusals that need no body (404, 429, 401, 415, 413 by
// Content-Length) are made from the head alone; one whose request announces
// a small body goes out once that body has arrived (dropped unread), so the
// close after it cannot reset the connection under a client still sending.
// A lookup while the database cannot be reached answers 503 with Retry-After.
//
// The credentials are checked before anything else: a right password is
// always served, and only an address sending wrong ones is made to wait
// (429, see LoginThrottle).
//
// GET /healthz, for load balancers, needs no credentials and tells only
// whether this instance reaches its database: 200 "ok" or 503, from a check
// made at most once a second (see HealthCheck).
class SettingsService {
 public:
  // Each request answers with the config current at its head.
  SettingsService(const LiveConfig& config, OptionStore& store, Metrics& metrics);

  std::variant<HttpAnswer, std::unique_ptr<HttpExchange>> Start(const HttpHead& head);
  // The metrics listener's route: GET /metrics, with the database's state
  // as /healthz tells it.
  HttpAnswer MetricsPage(const HttpHead& head);
  // {"error": message}, never compressed.
  static HttpAnswer Refusal(int status, const std::string& message);

 private:
  // The answer from the head alone, or the exchange that takes the body.
  std::variant<HttpAnswer, std::unique_ptr<HttpExchange>> Decide(const HttpHead& head);
  HttpAnswer Unauthorised(bool deflateBack) const;
  HttpAnswer Health();

  const LiveConfig& config_;
  OptionStore& store_;
  Metrics& metrics_;
  const std::string path_;
  LoginThrottle throttle_;
  LargeBodySlots largeBodies_{16};
  DatabaseWatch database_;
  HealthCheck health_;
};

}  // namespace qor::server
