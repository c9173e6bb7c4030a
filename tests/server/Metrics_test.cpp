// What an operator sees of a running qor-settings: the metrics listener and
// the log in JSON.
#include <gtest/gtest.h>

#include <sstream>

#include "RawConnection.h"
#include "ServerFixture.h"
#include "server/service/LoginThrottle.h"

namespace {

using qor::test::Exchange;
using qor::test::LookupRequest;

const std::string kGetMetrics = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";

class MetricsTest : public qor::test::ServerFixture {
 protected:
  // The page once it shows `line` (completions are counted as each answer
  // ends, just after the client has it), or the last page seen.
  std::string PageShowing(int port, const std::string& line) {
    std::string page;
    for (int i = 0; i < 100; ++i) {
      const auto answer = Exchange(port, kGetMetrics);
      if (!answer) return "<no answer>";
      page = answer->body;
      if (page.find(line) != std::string::npos) break;
    }
    return page;
  }
};

TEST_F(MetricsTest, TheMetricsListenerCountsRequestsByStatusLatencyRefusalsAndTheDatabase) {
  StartServer("metrics_listen = 127.0.0.1:0\n");
  const int metricsPort = server_->MetricsPort();
  ASSERT_GT(metricsPort, 0) << server_->Errors();

  ASSERT_EQ(Lookup()->status, 200);
  for (int i = 0; i <= qor::server::LoginThrottle::kFreeFailures; ++i) {
    ASSERT_EQ(Exchange(Port(), LookupRequest(Port(), "PsVersion", "wrong"))->status, 401) << i;
  }
  ASSERT_EQ(Exchange(Port(), LookupRequest(Port(), "PsVersion", "wrong"))->status, 429);
  // Not on the listener the installers reach.
  ASSERT_EQ(Exchange(Port(), kGetMetrics)->status, 404);

  const std::string page = PageShowing(metricsPort, "qor_settings_request_duration_seconds_count 12\n");
  for (const char* line : {
           "# TYPE qor_settings_requests_total counter\n",
           "qor_settings_requests_total{status=\"200\"} 1\n",
           "qor_settings_requests_total{status=\"401\"} 9\n",
           "qor_settings_requests_total{status=\"404\"} 1\n",
           "qor_settings_requests_total{status=\"429\"} 1\n",
           "# TYPE qor_settings_request_duration_seconds histogram\n",
           "qor_settings_request_duration_seconds_bucket{le=\"+Inf\"} 12\n",
           "qor_settings_request_duration_seconds_count 12\n",
           "qor_settings_backoff_refusals_total 1\n",
           "qor_settings_evictions_total{reason=\"address_bound\"} 0\n",
           "qor_settings_database_up 1\n",
           "# TYPE qor_settings_open_connections gauge\n",
       }) {
    EXPECT_NE(page.find(line), std::string::npos) << line << "in:\n" << page;
  }
  const auto other = Exchange(metricsPort, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
}

// The expiry of the current timestamp, read at each scrape, so that an
// operator alerts before installers start refusing the release.
TEST_F(MetricsTest, TheCurrentTimestampsExpiryIsShown) {
  StartServer("metrics_listen = 127.0.0.1:0\ncache_max_age = 0\n");
  const int metricsPort = server_->MetricsPort();
  ASSERT_GT(metricsPort, 0) << server_->Errors();
  const auto setExpiry = [&](const std::string& value) {
    ASSERT_EQ(qor::test::RunSettingsCommand({"set", "PsVersionExpires", value, "--db", db_}).status, 0);
  };
  const std::pair<std::string, std::string> cases[] = {
      {"2027-01-12T09:30:00Z", "qor_settings_timestamp_expiry_seconds 1799746200\n"},
      {"not a time", "qor_settings_timestamp_expiry_seconds 0\n"},
      {"", "qor_settings_timestamp_expiry_seconds 0\n"},
  };
  for (const auto& [expires, line] : cases) {
    setExpiry(expires);
    const std::string page = PageShowing(metricsPort, line);
    EXPECT_NE(page.find(line), std::string::npos) << expires << ": " << page;
    EXPECT_NE(page.find("# TYPE qor_settings_timestamp_expiry_seconds gauge\n"), std::string::npos);
  }
}

TEST_F(MetricsTest, WithoutItsSettingNothingAnswersMetrics) {
  StartServer();
  EXPECT_EQ(Exchange(Port(), kGetMetrics)->status, 404);
  EXPECT_EQ(server_->Stop(), 0);
  EXPECT_EQ(server_->Errors().find("metrics on"), std::string::npos) << server_->Errors();
}

TEST_F(MetricsTest, InJsonEveryLogLineIsOneObjectAndARefusedRequestHasItsFields) {
  StartServer("log_format = json\n");
  ASSERT_EQ(Exchange(Port(), "GET /x%0a\"quoted\" HTTP/1.1\r\nHost: x\r\n\r\n")->status, 404);
  EXPECT_EQ(server_->Stop(), 0);
  std::istringstream log(server_->Errors());
  std::string line;
  int lines = 0;
  while (std::getline(log, line)) {
    ++lines;
    EXPECT_EQ(line.rfind("{\"time\":\"", 0), 0u) << line;
    EXPECT_EQ(line.back(), '}') << line;
  }
  EXPECT_GE(lines, 3) << "serving, the request, stopping";
  EXPECT_NE(server_->Errors().find(
                "\"client\":\"127.0.0.1\",\"method\":\"GET\",\"path\":\"/x\\\\x0a\\\"quoted\\\"\",\"status\":404}"),
            std::string::npos)
      << server_->Errors();
}

}  // namespace
