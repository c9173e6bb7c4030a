#include "server/HealthCheck.h"

namespace qor::server {

bool HealthCheck::Up(Clock::time_point now) {
  const auto due = [this, now] { return !checked_.load() || now.time_since_epoch().count() >= next_.load(); };
  if (!due()) return up_.load();
  // Before the first answer there is nothing to answer from, so that one
  // waits; later, another request asking already answers for this one.
  std::unique_lock<std::mutex> lock(asking_, std::defer_lock);
  if (!checked_.load()) {
    lock.lock();
  } else if (!lock.try_lock()) {
    return up_.load();
  }
  if (!due()) return up_.load();
  next_ = (now + kInterval).time_since_epoch().count();
  try {
    store_.Ping();
    database_.Reached();
    up_ = true;
  } catch (const std::exception& e) {
    // The reason goes to the log only: the check needs no credentials.
    database_.Lost(e.what());
    up_ = false;
  }
  checked_ = true;
  return up_.load();
}

}  // namespace qor::server
