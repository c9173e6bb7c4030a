#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/config/ServerConfig.h"

namespace qor::server {

// The config a running server answers with. Each request takes the current
// one as a whole and keeps it to its end; a reload (SIGHUP) puts a new one in
// place for the requests after it. What the running process was built around
// (listen, db, db_password, context, threads, connections,
// connections_per_address, trusted_proxies, metrics_listen, cache_max_age)
// only changes with a restart; user, password, readable keys and log_format
// change at once.
class LiveConfig {
 public:
  explicit LiveConfig(ServerConfig initial);

  std::shared_ptr<const ServerConfig> Current() const;
  // Puts `fresh` in place with the running values of the settings that need
  // a restart; returns the names of those it differs in.
  std::vector<std::string> Replace(ServerConfig fresh);

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const ServerConfig> current_;
};

}  // namespace qor::server
