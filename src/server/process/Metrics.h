#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace qor::server {

// What an instance counts for its operators, shown on the metrics listener
// in the Prometheus text format. Every count is an atomic: recording costs
// no lock on the request path.
class Metrics {
 public:
  // Why the server stopped a connection that had not ended by itself.
  enum class Eviction {
    kConnectionBound,  // the room for connections was full
    kAddressBound,     // its address had connections_per_address open
    kDeadline,         // its head or request took too long
  };

  // A request answered with `status`, from its complete head to its end.
  void Answered(int status, std::chrono::steady_clock::duration took);
  void Opened() { open_.fetch_add(1, std::memory_order_relaxed); }
  void Closed() { open_.fetch_sub(1, std::memory_order_relaxed); }
  void Evicted(Eviction why) { evictions_[static_cast<size_t>(why)].fetch_add(1, std::memory_order_relaxed); }
  // A wrong password answered 429 without being counted.
  void BackoffRefused() { backoffRefusals_.fetch_add(1, std::memory_order_relaxed); }
  void DatabaseUp(bool up) { databaseUp_.store(up, std::memory_order_relaxed); }
  // The current timestamp's expiry (seconds since 1970, UTC); 0 for none.
  void TimestampExpires(std::int64_t seconds) { timestampExpires_.store(seconds, std::memory_order_relaxed); }

  // Every figure, in the Prometheus text exposition format (version 0.0.4).
  std::string Text() const;
  static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

 private:
  // Upper bounds of the latency histogram's buckets, in microseconds; the
  // last bucket (+Inf) takes the rest.
  static constexpr std::array<int64_t, 12> kBucketMicros = {500,   1000,   2500,   5000,    10000,   25000,
                                                            50000, 100000, 250000, 1000000, 5000000, 30000000};

  std::array<std::atomic<uint64_t>, 600> byStatus_{};
  std::array<std::atomic<uint64_t>, kBucketMicros.size() + 1> buckets_{};
  std::atomic<uint64_t> micros_{0};
  std::atomic<int64_t> open_{0};
  std::array<std::atomic<uint64_t>, 3> evictions_{};
  std::atomic<uint64_t> backoffRefusals_{0};
  std::atomic<bool> databaseUp_{true};
  std::atomic<int64_t> timestampExpires_{0};
};

}  // namespace qor::server
