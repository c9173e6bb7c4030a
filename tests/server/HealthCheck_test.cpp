/*
 * Tests that HealthCheck answers whether the database is up from a result it keeps for a second,
 * pinging the store only once that second has passed, and that a loss reported to the
 * DatabaseWatch overrides the kept result at once. The store counts its pings and throws when its
 * flag is down, so each step checks both the answer and the number of queries. The second test
 * drives SettingsService with 200 health and metrics requests and bounds the pings by the elapsed
 * time.
 */
#include "server/service/HealthCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "server/config/LiveConfig.h"
#include "server/service/SettingsService.h"

namespace {

using qor::server::HealthCheck;
using std::chrono::milliseconds;
using Clock = HealthCheck::Clock;

// A table that counts the times it is asked whether it is there.
class PingedTable : public qor::server::OptionStore {
 public:
  std::vector<std::string> Lookup(const std::string&) override { return {}; }
  void Transact(const std::function<void(qor::server::OptionTransaction&)>&) override {}
  void Ping() override {
    ++pings;
    // A throw is how a failed ping shows; the 1000 ms step relies on it to turn the answer false.
    if (!up) throw qor::server::DatabaseUnavailable("the database is away");
  }
  std::unique_ptr<qor::server::ChangeWatch> WatchChanges() override { return nullptr; }

  std::atomic<int> pings{0};
  std::atomic<bool> up{true};
};

TEST(HealthCheck, AsksTheDatabaseAtMostOnceASecondAndAnswersWhatItFound) {
  PingedTable table;
  qor::server::Metrics metrics;
  qor::server::DatabaseWatch database(metrics);
  HealthCheck health(table, database);
  const Clock::time_point t0 = Clock::now();
  struct Step {
    milliseconds at;
    bool up;  // the database, from this step on
    bool answer;
    int pings;  // in all, after the step
  };
  // At 0 ms a ping finds it up. At 999 ms the database is away, but the kept answer still says up.
  // At 1000 ms a second ping sees it away. At 1500 ms it is back, but false is kept until the
  // third ping at 2000 ms.
  const Step steps[] = {
      {milliseconds(0), true, true, 1},      {milliseconds(10), true, true, 1},    {milliseconds(999), false, true, 1},
      {milliseconds(1000), false, false, 2}, {milliseconds(1500), true, false, 2}, {milliseconds(2000), true, true, 3},
      {milliseconds(2001), true, true, 3},
  };
  for (const auto& step : steps) {
    table.up = step.up;
    EXPECT_EQ(health.Up(t0 + step.at), step.answer) << step.at.count();
    EXPECT_EQ(table.pings, step.pings) << step.at.count();
  }
  // What a lookup found in between counts at once, without a query.
  database.Lost("a lookup found the database away");
  EXPECT_FALSE(health.Up(t0 + milliseconds(2002)));
  EXPECT_EQ(table.pings, 3);
}

TEST(HealthCheck, AFloodOfHealthChecksAndScrapesIsOneQueryASecond) {
  PingedTable table;
  qor::server::ServerConfig config;
  config.password = "p";
  const qor::server::LiveConfig live(config);
  qor::server::Metrics metrics;
  qor::server::SettingsService service(live, table, metrics);
  const auto head = [](std::string_view path) {
    // Every header lookup returns an empty view, so these requests carry no credentials or other
    // fields.
    return qor::server::HttpHead{"GET", path, "203.0.113.7", [](const char*) { return std::string_view(); }};
  };
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 200; ++i) {
    const auto answer = service.Start(head("/healthz"));
    ASSERT_EQ(std::get<qor::server::HttpAnswer>(answer).status, 200);
    ASSERT_EQ(service.MetricsPage(head("/metrics")).status, 200);
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
  // With at most one ping per second, a run of n whole seconds can ping n+1 times: once at its
  // start and once per second after.
  EXPECT_LE(table.pings, seconds + 1) << "in " << seconds << " s";
}

}  // namespace
