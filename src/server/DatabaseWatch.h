#pragma once

#include <atomic>
#include <string>

#include "server/LogText.h"

namespace qor::server {

// Logs when the database is lost and when it is reached again, once each,
// however many requests notice: an outage under load is two log lines, not
// one per lookup. A lookup that finds the database costs one atomic read.
class DatabaseWatch {
 public:
  void Lost(const std::string& reason) {
    if (!lost_.exchange(true)) LogLine("the database cannot be reached: " + reason);
  }

  void Reached() {
    if (lost_.load(std::memory_order_relaxed) && lost_.exchange(false)) LogLine("the database is reached again");
  }

 private:
  std::atomic<bool> lost_{false};
};

}  // namespace qor::server
