#pragma once

#include <atomic>
#include <string>

#include "server/process/LogText.h"
#include "server/process/Metrics.h"

namespace qor::server {

// Logs when the database is lost and when it is reached again, once each,
// however many requests notice: an outage under load is two log lines, not
// one per lookup. A lookup that finds the database costs one atomic read.
// The metrics show the same state.
class DatabaseWatch {
 public:
  explicit DatabaseWatch(Metrics& metrics) : metrics_(metrics) {}

  void Lost(const std::string& reason) {
    if (lost_.exchange(true)) return;
    metrics_.DatabaseUp(false);
    LogLine("the database cannot be reached: " + reason);
  }

  // Whether the latest request that asked the database reached it.
  bool Reachable() const { return !lost_.load(std::memory_order_relaxed); }

  void Reached() {
    if (!lost_.load(std::memory_order_relaxed) || !lost_.exchange(false)) return;
    metrics_.DatabaseUp(true);
    LogLine("the database is reached again");
  }

 private:
  Metrics& metrics_;
  std::atomic<bool> lost_{false};
};

}  // namespace qor::server
