/*
 * Builds serve's ServerConfig from the environment, any config files and the command-line options,
 * in that order, each later source overriding the earlier. A config file is checked for type, mode
 * and owner on the descriptor it is then read through, and parsed line by line as name = value.
 * File lines and flags both go through Apply, which checks ranges and rejects unknown names.
 * Passwords come only from the file or the environment, and a config left without a password is
 * refused.
 */
#include "server/config/ServerConfig.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "server/process/UniqueFd.h"

namespace qor::server {
namespace {

// Far more than any config needs; a larger file is a mistake, never read whole.
constexpr size_t kMaxConfigBytes = 1 << 20;

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  // Strips only spaces, tabs and carriage returns, so CRLF files parse; an all-blank string
  // becomes empty.
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

int Number(const std::string& name, const std::string& text, int min, int max) {
  size_t used = 0;
  int value = 0;
  try {
    // stoi throws when there are no digits or the value overflows int; both fold into used = 0, so
    // one message covers every bad number.
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // used != text.size() rejects trailing text: "8089x" parses as 8089 but fails here.
  if (used == 0 || used != text.size() || value < min || value > max) {
    throw std::invalid_argument(name + " must be a number from " + std::to_string(min) + " to " + std::to_string(max));
  }
  return value;
}

// A comma-separated list of keys; blanks around each are not part of it.
void AddReadable(ServerConfig& config, const std::string& list) {
  size_t start = 0;
  // Runs while start <= size so the piece after the last comma is read too; "a, ,b" adds a and b
  // and skips the blank. Keys go into a set, so each readable line or flag extends it rather than
  // replacing it.
  while (start <= list.size()) {
    // find gives npos when no comma is left; min clamps it to the end of the list.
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
    // At least 16; EnsureDescriptorsFor in serve then needs twice this plus 64 descriptors.
    config.connections = Number("connections", value, 16, 65536);
  } else if (name == "connections_per_address") {
    config.connectionsPerAddress = Number("connections_per_address", value, 1, 65536);
  } else if (name == "trusted_proxies") {
    config.trustedProxies.Add(value);
  } else if (name == "metrics_listen") {
    // Parsed into a scratch config so ParseListen's host and port land in the metrics fields
    // without touching listen's.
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

// The owner's name, or nothing when the system knows none.
std::string UserName(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[1024];
  // A failed lookup, a uid without an entry, or an entry too large for the 1024-byte buffer all
  // give an empty string, so the message shows the uid alone.
  if (getpwuid_r(uid, &entry, buffer, sizeof(buffer), &found) != 0 || !found) return {};
  return std::string(" (") + found->pw_name + ")";
}

// The file is read through the descriptor its mode and owner were checked
// on: a rename between the check and the read cannot slip another file in.
// Opened without waiting, so a FIFO in its place cannot hold the start up.
void ReadConfigFile(const std::string& path, ServerConfig& config) {
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat status {};
  if (!file || fstat(file.Get(), &status) != 0) throw std::invalid_argument("cannot read the config file " + path);
  // Directories, FIFOs and devices are refused before the mode check.
  if (!S_ISREG(status.st_mode)) throw std::invalid_argument("the config file " + path + " is not a regular file");
  if (const std::string fault = ConfigFileFault(path, status.st_mode, status.st_uid, geteuid()); !fault.empty()) {
    throw std::invalid_argument(fault);
  }
  std::string text;
  char buffer[4096];
  ssize_t got = 0;
  // The size check runs after each chunk, so reading stops within 4096 bytes past the 1 MiB limit.
  while ((got = read(file.Get(), buffer, sizeof(buffer))) > 0) {
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > kMaxConfigBytes) throw std::invalid_argument("the config file " + path + " is too large");
  }
  if (got < 0) throw std::invalid_argument("cannot read the config file " + path);
  ApplyConfigText(text, path, config);
}

}  // namespace

std::string ConfigFileFault(const std::string& path, mode_t mode, uid_t owner, uid_t server) {
  // mode & 077 tests the group and other bits: 0600 and 0400 pass, 0640 fails. The owner must be
  // uid 0 or the effective uid the server runs as.
  if ((mode & 077) == 0 && (owner == 0 || owner == server)) return {};
  char shown[8];
  // %04o of mode & 07777 shows the permission and setuid, setgid and sticky bits, e.g. 0644; eight
  // bytes hold four digits and the terminating NUL.
  std::snprintf(shown, sizeof(shown), "%04o", static_cast<unsigned>(mode & 07777));
  return "the config file " + path + " (mode " + shown + ", owner uid " + std::to_string(owner) + UserName(owner) +
         ") may be read or changed by others: it holds passwords and says whom to trust, so it must have no group "
         "or other permission bits and be owned by root or by the user the server runs as (uid " +
         std::to_string(server) + UserName(server) + "): chmod 600 " + path;
}

void ApplyConfigText(std::string_view text, const std::string& path, ServerConfig& config) {
  int number = 0;
  while (!text.empty()) {
    // A last line without a line break is taken whole: end becomes the text's size.
    const auto end = std::min(text.find('\n'), text.size());
    const std::string line = Trim(std::string(text.substr(0, end)));
    // Drops the line and its line break; min keeps remove_prefix within the text on that last
    // line.
    text.remove_prefix(std::min(end + 1, text.size()));
    // Blank and comment lines are counted too, so error numbers match the file's line numbers.
    ++number;
    // Only a # first on the trimmed line makes a comment; a # later on is part of the value.
    if (line.empty() || line[0] == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) {
      throw std::invalid_argument(path + ":" + std::to_string(number) + ": expected name = value");
    }
    // Split at the first '=', so a value may hold more: "password = a=b" sets the password "a=b".
    Apply(config, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
  }
}

void ParseListen(const std::string& listen, ServerConfig& config) {
  // The last colon splits, so a host keeps its own colons: "::1:8089" gives host "::1" and port
  // 8089; ":8089" is refused because the host would be empty.
  const auto colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) throw std::invalid_argument("--listen must be HOST:PORT");
  config.host = listen.substr(0, colon);
  // Port 0 is allowed; serve then prints the port actually bound.
  config.port = Number("the port", listen.substr(colon + 1), 0, 65535);
}

ServerConfig ParseServeArguments(const CommandLine& line) {
  if (!line.words.empty()) throw std::invalid_argument("expected --name value, got \"" + line.words.front() + "\"");
  ServerConfig config;
  // The environment comes first, so a password line in the config file overrides it.
  if (const char* password = std::getenv("QOR_SETTINGS_PASSWORD")) config.password = password;
  // The config file first, so that flags given beside it override it.
  for (const auto& [name, value] : line.options) {
    // Every --config given is read, in order, before any flag is applied.
    if (name == "config") ReadConfigFile(value, config);
  }
  // Bound by value so the dash-to-underscore rewrite works on a copy: --trusted-proxies becomes
  // trusted_proxies.
  for (auto [name, value] : line.options) {
    std::replace(name.begin(), name.end(), '-', '_');
    if (name == "config") continue;
    if (name == "password" || name == "db_password") {
      throw std::invalid_argument(
          "the password is not taken on the command line (other users can read it there); "
          "use --config or QOR_SETTINGS_PASSWORD");
    }
    Apply(config, name, value);
  }
  // Checked only after every source is applied, so a password from the environment or the file
  // alone is enough.
  if (config.password.empty()) {
    throw std::invalid_argument("no password: set \"password\" in the --config file or QOR_SETTINGS_PASSWORD");
  }
  return config;
}

}  // namespace qor::server
