/*
 * Holds the running config as a shared_ptr guarded by a mutex, so request threads and the SIGHUP
 * reload can read and swap it at the same time: readers take a pointer and keep a whole config,
 * and Replace builds the next one outside the lock.
 */
#include "server/config/LiveConfig.h"

#include <algorithm>

namespace qor::server {
namespace {

// Keeps the running value of one setting that needs a restart, and names it
// when the fresh config wanted another.
template <typename Value>
void KeepRunning(const char* name, const Value& running, Value& fresh, std::vector<std::string>& kept) {
  if (fresh != running) kept.emplace_back(name);
  // Overwritten even when equal, so after Replace every restart-only field holds the running
  // value; only the name list records what was asked.
  fresh = running;
}

}  // namespace

LiveConfig::LiveConfig(ServerConfig initial) : current_(std::make_shared<const ServerConfig>(std::move(initial))) {}

std::shared_ptr<const ServerConfig> LiveConfig::Current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::vector<std::string> LiveConfig::Replace(ServerConfig fresh) {
  const auto running = Current();
  std::vector<std::string> kept;
  KeepRunning("listen", running->host, fresh.host, kept);
  KeepRunning("listen", running->port, fresh.port, kept);
  KeepRunning("db", running->db, fresh.db, kept);
  KeepRunning("db_password", running->dbPassword, fresh.dbPassword, kept);
  KeepRunning("context", running->context, fresh.context, kept);
  KeepRunning("threads", running->threads, fresh.threads, kept);
  KeepRunning("connections", running->connections, fresh.connections, kept);
  KeepRunning("connections_per_address", running->connectionsPerAddress, fresh.connectionsPerAddress, kept);
  KeepRunning("trusted_proxies", running->trustedProxies, fresh.trustedProxies, kept);
  KeepRunning("metrics_listen", running->metricsHost, fresh.metricsHost, kept);
  KeepRunning("metrics_listen", running->metricsPort, fresh.metricsPort, kept);
  KeepRunning("cache_max_age", running->cacheMaxAge, fresh.cacheMaxAge, kept);
  // std::unique drops only adjacent duplicates; host and port, and metricsHost and metricsPort,
  // are pushed one after the other under one name, so a changed address is reported once.
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  auto next = std::make_shared<const ServerConfig>(std::move(fresh));
  std::lock_guard lock(mutex_);
  current_ = std::move(next);
  return kept;
}

}  // namespace qor::server
