#include "server/service/HealthCheck.h"

namespace qor::server {

bool HealthCheck::Up(Clock::time_point now) {
  const auto due = [this, now] { return !checked_.load() || now.time_since_epoch().count() >= next_.load(); };
  if (!due()) return database_.Reachable();
  // Before the first answer there is nothing to answer from, so that one
  // waits; later, another request asking already answers for this one.
  std::unique_lock<std::mutex> lock(asking_, std::defer_lock);
  if (!checked_.load()) {
    lock.lock();
  } else if (!lock.try_lock()) {
    return database_.Reachable();
  }
  if (!due()) return database_.Reachable();
  next_ = (now + kInterval).time_since_epoch().count();
  try {
    store_.Ping();
    database_.Reached();
  } catch (const std::exception& e) {
    // The reason goes to the log only: the check needs no credentials.
    database_.Lost(e.what());
  }
  checked_ = true;
  return database_.Reachable();
}

}  // namespace qor::server
