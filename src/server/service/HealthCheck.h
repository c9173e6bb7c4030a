#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include "server/service/DatabaseWatch.h"
#include "server/store/OptionStore.h"

namespace qor::server {

// Whether the database answers, as /healthz and /metrics tell it. The table
// is asked at most once per `interval`, however many checks and scrapes
// arrive: neither needs credentials, so a flood of them must not become a
// flood of queries. While one request asks, the others answer at once from
// the state found before, so a slow database holds up one check, not all.
// That state is also what the lookups found in between (DatabaseWatch): a
// lookup that lost the database makes the next check say so at once.
class HealthCheck {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kInterval = std::chrono::seconds(1);

  HealthCheck(OptionStore& store, DatabaseWatch& database) : store_(store), database_(database) {}

  // Whether the database was reached by the latest request that asked it,
  // asking it first when the last check is `kInterval` old (the first call
  // always asks).
  bool Up(Clock::time_point now);

 private:
  OptionStore& store_;
  DatabaseWatch& database_;
  std::mutex asking_;
  std::atomic<bool> checked_{false};
  std::atomic<Clock::rep> next_{0};  // ticks of Clock: no check before this
};

}  // namespace qor::server
