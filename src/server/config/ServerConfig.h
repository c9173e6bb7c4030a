#pragma once

#include <sys/stat.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/config/CommandLine.h"
#include "server/http/TrustedProxies.h"
#include "server/process/LogText.h"

namespace qor::server {

// The database of every command that is not given one (--db, or db in
// serve's config file): a SQLite file in the working folder.
inline constexpr char kDefaultDatabase[] = "qor-settings.db";

// What `serve` runs with: from the command line, a config file of
// "name = value" lines (--config), and QOR_SETTINGS_PASSWORD; the command
// line wins. The password has no default: a server never starts with a
// password everybody knows from the source.
struct ServerConfig {
  std::string host = "127.0.0.1";
  int port = 8089;
  // A SQLite file, or a PostgreSQL address (see OpenOptionStore).
  std::string db = kDefaultDatabase;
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
  // Connections open at once from one client address, at most; trusted
  // proxies are exempt.
  int connectionsPerAddress = 64;
  // Load balancers whose X-Forwarded-For names the client ("trusted_proxies
  // = CIDR, CIDR"); none by default.
  TrustedProxies trustedProxies;
  // Where GET /metrics answers ("metrics_listen = HOST:PORT"); no port: off.
  std::string metricsHost;
  int metricsPort = -1;
  LogFormat logFormat = LogFormat::kText;
  // Seconds a looked-up value is answered from memory at most (see
  // CachedOptionStore); 0: every lookup reads the table.
  int cacheMaxAge = 1;
  // The keys a lookup may read: the installer's, and any the config adds
  // with "readable = KEY, KEY". Every other key answers as absent, whatever
  // the table holds, so the credentials every installer carries read nothing
  // else.
  std::set<std::string> readable{"PsVersion",        "PsVersionNewURL",    "PsVersionMust",
                                 "PsVersionSHA256",  "PsVersionSize",      "PsVersionSerial",
                                 "PsVersionExpires", "PsVersionSignature", "PsVersionTimestamp"};
};

// The config of `serve`'s arguments (after the command word); an option's
// name may be written with - or _ ("--log-format"). Raises
// std::invalid_argument with a message for the operator, also for a config
// file that ConfigFileFault refuses.
ServerConfig ParseServeArguments(const CommandLine& line);

// Why the config file at `path`, of `mode` and `owner`, may not be read by a
// server running as `server`, or empty: the file holds passwords and names
// the proxies whose word is taken, so nobody but root and that user may read
// or change it (no group or other bits at all). The message names the file,
// its mode and its owner.
std::string ConfigFileFault(const std::string& path, mode_t mode, uid_t owner, uid_t server);

// The "name = value" lines of a config file's text into `config`; errors
// name `path` and the line. Raises std::invalid_argument.
void ApplyConfigText(std::string_view text, const std::string& path, ServerConfig& config);

// "HOST:PORT" into the config; PORT 0 means any free port.
void ParseListen(const std::string& listen, ServerConfig& config);

}  // namespace qor::server
