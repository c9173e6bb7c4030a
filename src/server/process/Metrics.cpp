/*
 * Records each answer in per-status counters and a latency histogram, and renders every atomic as
 * Prometheus text. The recorders may run on any thread while Text reads. Each value is loaded on
 * its own with relaxed order, so one scrape can mix counts taken at slightly different moments.
 * Histogram buckets are stored uncumulated and summed while rendering, and that running total also
 * serves as the count sample.
 */
#include "server/process/Metrics.h"

#include <algorithm>
#include <cstdio>

namespace qor::server {
namespace {

// Writes the HELP and TYPE lines that come before a metric family's samples.
void Family(std::string& out, const char* name, const char* type, const char* help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

void Sample(std::string& out, const std::string& name, double value) {
  char text[64];
  // %.17g prints a double with enough digits to round-trip, and integer counts below 2^53 print
  // without a decimal point.
  std::snprintf(text, sizeof(text), " %.17g\n", value);
  out += name;
  out += text;
}

std::string Seconds(int64_t micros) {
  char text[32];
  // Turns a bucket bound into seconds: 500 microseconds prints as 0.0005, and 30000000 prints as
  // 30.
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(micros) / 1e6);
  return text;
}

}  // namespace

void Metrics::Answered(int status, std::chrono::steady_clock::duration took) {
  // A status outside 0 to 599 is not counted by status but still enters the histogram.
  if (status >= 0 && static_cast<size_t>(status) < byStatus_.size()) {
    byStatus_[static_cast<size_t>(status)].fetch_add(1, std::memory_order_relaxed);
  }
  const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
  // lower_bound picks the first bound not below the duration, so a duration equal to a bound falls
  // into that bound's bucket: 500 microseconds lands in le 0.0005. Anything past 30 s gets index
  // 12, the +Inf bucket. A negative duration lands in the first bucket and adds zero to the sum.
  const auto bucket = std::lower_bound(kBucketMicros.begin(), kBucketMicros.end(), micros) - kBucketMicros.begin();
  buckets_[static_cast<size_t>(bucket)].fetch_add(1, std::memory_order_relaxed);
  micros_.fetch_add(static_cast<uint64_t>(std::max<int64_t>(micros, 0)), std::memory_order_relaxed);
}

std::string Metrics::Text() const {
  std::string out;
  Family(out, "qor_settings_requests_total", "counter", "Requests answered, by HTTP status.");
  for (size_t status = 0; status < byStatus_.size(); ++status) {
    const auto count = byStatus_[status].load(std::memory_order_relaxed);
    // A status never seen is left out rather than shown with a count of zero.
    if (count > 0) Sample(out, "qor_settings_requests_total{status=\"" + std::to_string(status) + "\"}", count);
  }
  Family(out, "qor_settings_request_duration_seconds", "histogram",
         "Time from a request's complete head to the end of its answer.");
  uint64_t cumulative = 0;
  for (size_t i = 0; i < buckets_.size(); ++i) {
    cumulative += buckets_[i].load(std::memory_order_relaxed);
    // The extra last bucket has no entry in kBucketMicros and is labelled +Inf.
    const std::string bound = i < kBucketMicros.size() ? Seconds(kBucketMicros[i]) : "+Inf";
    Sample(out, "qor_settings_request_duration_seconds_bucket{le=\"" + bound + "\"}", cumulative);
  }
  Sample(out, "qor_settings_request_duration_seconds_sum", micros_.load(std::memory_order_relaxed) / 1e6);
  Sample(out, "qor_settings_request_duration_seconds_count", cumulative);
  Family(out, "qor_settings_open_connections", "gauge", "Connections open now.");
  Sample(out, "qor_settings_open_connections", open_.load(std::memory_order_relaxed));
  Family(out, "qor_settings_evictions_total", "counter",
         "Connections the server stopped: to make room (connection_bound), past connections_per_address "
         "(address_bound), or past their deadline (deadline).");
  // These labels are in the same order as Metrics::Eviction: kConnectionBound, kAddressBound,
  // kDeadline.
  const char* reasons[] = {"connection_bound", "address_bound", "deadline"};
  for (size_t i = 0; i < evictions_.size(); ++i) {
    Sample(out, std::string("qor_settings_evictions_total{reason=\"") + reasons[i] + "\"}",
           evictions_[i].load(std::memory_order_relaxed));
  }
  Family(out, "qor_settings_backoff_refusals_total", "counter",
         "Wrong passwords answered 429 because their address was waiting after repeated wrong passwords.");
  Sample(out, "qor_settings_backoff_refusals_total", backoffRefusals_.load(std::memory_order_relaxed));
  Family(out, "qor_settings_database_up", "gauge", "1 while the database answers, 0 while it cannot be reached.");
  Sample(out, "qor_settings_database_up", databaseUp_.load(std::memory_order_relaxed) ? 1 : 0);
  Family(out, "qor_settings_timestamp_expiry_seconds", "gauge",
         "When the current release's timestamp expires (PsVersionExpires), in seconds since 1970 UTC; 0 without "
         "one. Installers refuse the release from then on: alert well before.");
  Sample(out, "qor_settings_timestamp_expiry_seconds",
         static_cast<double>(timestampExpires_.load(std::memory_order_relaxed)));
  return out;
}

}  // namespace qor::server
