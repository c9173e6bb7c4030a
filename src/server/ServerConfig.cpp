/*
 * Builds the ServerConfig of `serve` from QOR_SETTINGS_PASSWORD, then any --config file, then the
 * remaining flags, each source overriding the one before. The file's "name = value" lines and the
 * flags both go through Apply, which maps a name to its field and checks numbers with Number; an
 * unknown name raises std::invalid_argument. A file that sets either password is refused when
 * group or others may read it.
 */
#include "server/ServerConfig.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace qor::server {
namespace {

std::string Trim(const std::string& text) {
  // Blanks include the carriage return that getline leaves on CRLF lines.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

int Number(const std::string& name, const std::string& text, int min, int max) {
  size_t used = 0;
  int value = 0;
  try {
    // stoi throws when there are no digits or the value is out of int range; both are treated as
    // nothing used, so the range message below is the only one given.
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // used != size refuses trailing text, e.g. "8a" parses 8 with used 1; the bounds are inclusive.
  if (used == 0 || used != text.size() || value < min || value > max) {
    throw std::invalid_argument(name + " must be a number from " + std::to_string(min) + " to " + std::to_string(max));
  }
  return value;
}

// A comma-separated list of keys; blanks around each are not part of it.
void AddReadable(ServerConfig& config, const std::string& list) {
  size_t start = 0;
  // The <= lets the loop take the piece after the last comma. Example: "A, B," gives "A", then "B"
  // (comma at 4), then an empty piece at start 5 that is skipped; start 6 ends the loop.
  while (start <= list.size()) {
    const auto comma = std::min(list.find(',', start), list.size());
    const std::string key = Trim(list.substr(start, comma - start));
    if (!key.empty()) config.readable.insert(key);
    start = comma + 1;
  }
}

void Apply(ServerConfig& config, const std::string& name, const std::string& value) {
  if (name == "listen") {
    ParseListen(value, config);
  } else if (name == "db") {
    config.db = value;
  } else if (name == "db_password") {
    config.dbPassword = value;
  } else if (name == "context") {
    config.context = value;
  } else if (name == "user") {
    config.user = value;
  } else if (name == "password") {
    config.password = value;
  } else if (name == "threads") {
    config.threads = Number("threads", value, 1, 256);
  } else if (name == "connections") {
    config.connections = Number("connections", value, 16, 65536);
  } else if (name == "connections_per_address") {
    config.connectionsPerAddress = Number("connections_per_address", value, 1, 65536);
  } else if (name == "trusted_proxies") {
    config.trustedProxies.Add(value);
  } else if (name == "metrics_listen") {
    // A scratch config reuses ParseListen's checks without touching the main host and port.
    ServerConfig metrics;
    ParseListen(value, metrics);
    config.metricsHost = metrics.host;
    config.metricsPort = metrics.port;
  } else if (name == "log_format") {
    if (value != "text" && value != "json") throw std::invalid_argument("log_format must be text or json");
    config.logFormat = value == "json" ? LogFormat::kJson : LogFormat::kText;
  } else if (name == "cache_max_age") {
    config.cacheMaxAge = Number("cache_max_age", value, 0, 3600);
  } else if (name == "readable") {
    AddReadable(config, value);
  } else {
    throw std::invalid_argument("unknown setting \"" + name + "\"");
  }
}

// A file holding a password must be the owner's alone.
void CheckPrivate(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) throw std::invalid_argument("cannot read the config file " + path);
  // Only group and other read bits matter: 0640 is refused with "(mode 0640)", 0600 passes.
  if ((status.st_mode & (S_IRGRP | S_IROTH)) == 0) return;
  char mode[8];
  std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(status.st_mode & 07777));
  throw std::invalid_argument("the config file " + path + " holds a password but other users may read it (mode " +
                              mode + "); make it the owner's alone: chmod 600 " + path);
}

void ReadConfigFile(const std::string& path, ServerConfig& config) {
  std::ifstream file(path);
  if (!file) throw std::invalid_argument("cannot read the config file " + path);
  std::string line;
  int number = 0;
  bool holdsPassword = false;
  while (std::getline(file, line)) {
    ++number;
    line = Trim(line);
    // Skipped lines are still counted, so errors name the file's own line number.
    if (line.empty() || line[0] == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) {
      throw std::invalid_argument(path + ":" + std::to_string(number) + ": expected name = value");
    }
    const std::string name = Trim(line.substr(0, equals));
    holdsPassword = holdsPassword || name == "password" || name == "db_password";
    Apply(config, name, Trim(line.substr(equals + 1)));
  }
  // The mode is checked after every line has been applied, so a syntax error in the file is
  // reported first.
  if (holdsPassword) CheckPrivate(path);
}

}  // namespace

void ParseListen(const std::string& listen, ServerConfig& config) {
  // Splitting at the last colon turns "[::1]:8089" into host "[::1]"; ":8089" has no host and is
  // refused, and an empty port fails in Number.
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) throw std::invalid_argument("--listen must be HOST:PORT");
  config.host = listen.substr(0, colon);
  config.port = Number("the port", listen.substr(colon + 1), 0, 65535);
}

ServerConfig ParseServeArguments(const CommandLine& line) {
  if (!line.words.empty()) throw std::invalid_argument("expected --name value, got \"" + line.words.front() + "\"");
  ServerConfig config;
  // The environment is read first, so a password in the config file replaces it.
  if (const char* password = std::getenv("QOR_SETTINGS_PASSWORD")) config.password = password;
  // The config file first, so that flags given beside it override it.
  for (const auto& [name, value] : line.options) {
    if (name == "config") ReadConfigFile(value, config);
  }
  // Each option is copied, so replacing '-' with '_' turns --db-password into db_password for
  // Apply without changing line.
  for (auto [name, value] : line.options) {
    std::replace(name.begin(), name.end(), '-', '_');
    if (name == "config") continue;
    // Compared after the replacement, so the hyphenated flags are caught too.
    if (name == "password" || name == "db_password") {
      throw std::invalid_argument(
          "the password is not taken on the command line (other users can read it there); "
          "use --config or QOR_SETTINGS_PASSWORD");
    }
    Apply(config, name, value);
  }
  // An empty password from any source counts as none.
  if (config.password.empty()) {
    throw std::invalid_argument("no password: set \"password\" in the --config file or QOR_SETTINGS_PASSWORD");
  }
  return config;
}

}  // namespace qor::server
