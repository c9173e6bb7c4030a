#pragma once

#include <set>
#include <string>
#include <vector>

#include "server/CommandLine.h"

namespace qor::server {

// What `serve` runs with: from the command line, a config file of
// "name = value" lines (--config), and QOR_SETTINGS_PASSWORD; the command
// line wins. The password has no default: a server never starts with a
// password everybody knows from the source.
struct ServerConfig {
  std::string host = "127.0.0.1";
  int port = 8089;
  // A SQLite file, or a PostgreSQL address (see OpenOptionStore).
  std::string db = "qor-settings.db";
  // PostgreSQL's password for that address ("db_password = ..."); empty:
  // libpq's own PGPASSWORD or ~/.pgpass.
  std::string dbPassword;
  std::string context = "datasnap/";
  std::string user = "system";
  std::string password;
  // Threads of the HTTP layer; each waits on many connections at once, so
  // one per core is plenty.
  int threads = 2;
  // Connections open at once, at most (see HttpDaemon).
  int connections = 1024;
  // The keys a lookup may read: the installer's, and any the config adds
  // with "readable = KEY, KEY". Every other key answers as absent, whatever
  // the table holds, so the credentials every installer carries read nothing
  // else.
  // Seconds a looked-up value is answered from memory at most (see
  // CachedOptionStore); 0: every lookup reads the table.
  int cacheMaxAge = 1;
  std::set<std::string> readable{"PsVersion", "PsVersionNewURL", "PsVersionMust", "PsVersionSHA256",
                                 "PsVersionSignature"};
};

// The config of `serve`'s arguments (after the command word). Raises
// std::invalid_argument with a message for the operator.
ServerConfig ParseServeArguments(const CommandLine& line);

// "HOST:PORT" into the config; PORT 0 means any free port.
void ParseListen(const std::string& listen, ServerConfig& config);

}  // namespace qor::server
