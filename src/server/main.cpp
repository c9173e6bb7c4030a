// qor-settings: the settings server the installer asks at start, and the
// operator's commands on its option table.
//
// DB is a SQLite file or postgresql://USER@HOST:PORT/DBNAME.
//
//   qor-settings serve [--listen HOST:PORT] [--db DB] [--config FILE] [--user NAME] [--context PATH] [--threads N]
//                      [--connections N] [--connections-per-address N] [--trusted-proxies CIDR,CIDR]
//                      [--metrics-listen HOST:PORT] [--log-format text|json] [--readable KEY,KEY]
//   qor-settings set KEY VALUE [--db DB]
//   qor-settings get KEY [--db DB]
//   qor-settings publish PACKAGE.zip --url URL --version V [--must N] [--key KEYFILE] [--db DB]
//   qor-settings keygen KEYFILE
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/HttpDaemon.h"
#include "server/LogText.h"
#include "server/OptionStore.h"
#include "server/Publish.h"
#include "server/ReleaseKey.h"
#include "server/ServerConfig.h"
#include "server/SettingsService.h"

namespace {

constexpr char kUsage[] =
    "usage: qor-settings serve [--listen HOST:PORT] [--db DB] [--config FILE] [--user NAME] [--context PATH] "
    "[--threads N]\n"
    "                          [--connections N] [--connections-per-address N] [--trusted-proxies CIDR,CIDR]\n"
    "                          [--metrics-listen HOST:PORT] [--log-format text|json] [--readable KEY,KEY]\n"
    "       qor-settings set KEY VALUE [--db DB]\n"
    "       qor-settings get KEY [--db DB]\n"
    "       qor-settings publish PACKAGE.zip --url URL --version V [--must N] [--key KEYFILE] [--db DB]\n"
    "       qor-settings keygen KEYFILE\n"
    "DB is a SQLite file (default qor-settings.db) or postgresql://USER@HOST:PORT/DBNAME.\n"
    "The password comes from the config file (password = ...) or QOR_SETTINGS_PASSWORD;\n"
    "PostgreSQL's from the config file (db_password = ...), PGPASSWORD or ~/.pgpass.\n";

// Positional words first, then "--name value" pairs; only the names given are allowed.
struct CommandLine {
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> options;

  // The last one given wins.
  std::string Option(const std::string& name, const std::string& fallback) const {
    std::string value = fallback;
    for (const auto& [n, v] : options) {
      if (n == name) value = v;
    }
    return value;
  }
};

CommandLine ParseCommandLine(const std::vector<std::string>& args, std::initializer_list<std::string_view> allowed) {
  CommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) != 0) {
      line.words.push_back(args[i]);
      continue;
    }
    const std::string name = args[i].substr(2);
    bool known = false;
    for (const auto a : allowed) known = known || a == name;
    if (!known || i + 1 >= args.size()) throw std::invalid_argument("unexpected " + args[i]);
    line.options.emplace_back(name, args[++i]);
  }
  return line;
}

// SIGINT and SIGTERM write their number into a pipe that the main thread
// waits on. A handler rather than a blocked mask: threads the process has
// before main (the sanitizers' own) would otherwise take the signal with its
// default action.
int gStopPipe[2] = {-1, -1};

void OnStopSignal(int signal) {
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const auto written = write(gStopPipe[1], &byte, 1);
}

void CatchStopSignals() {
  if (pipe2(gStopPipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot create the stop pipe");
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int WaitForStopSignal() {
  char byte = 0;
  while (read(gStopPipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  return byte;
}

// Each connection holds a descriptor, and the connection table a duplicate
// of it; the rest is the database, the listener and the library's own.
void EnsureDescriptorsFor(int connections) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const rlim_t needed = static_cast<rlim_t>(connections) * 2 + 64;
  if (limit.rlim_cur < needed && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = std::min(needed, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur < needed) {
    throw std::invalid_argument("connections = " + std::to_string(connections) + " needs " + std::to_string(needed) +
                                " file descriptors; the limit is " + std::to_string(limit.rlim_cur));
  }
}

// How long requests in progress may take to finish after SIGTERM or SIGINT.
constexpr std::chrono::seconds kStopGrace{5};

int Serve(const std::vector<std::string>& args) {
  const qor::server::ServerConfig config = qor::server::ParseServeArguments(args);
  qor::server::SetLogFormat(config.logFormat);
  EnsureDescriptorsFor(config.connections);
  const auto store = qor::server::OpenOptionStore(config.db, config.dbPassword);
  CatchStopSignals();

  qor::server::Metrics metrics;
  qor::server::SettingsService service(config, *store, metrics);
  qor::server::HttpDaemon daemon(
      {config.host, config.port, config.threads, config.connections, config.connectionsPerAddress,
       config.trustedProxies},
      [&service](const qor::server::HttpHead& head) { return service.Start(head); },
      &qor::server::SettingsService::Refusal, metrics);
  // The metrics listener counts nothing of its own into what it shows.
  qor::server::Metrics scrapes;
  std::unique_ptr<qor::server::HttpDaemon> metricsDaemon;
  if (config.metricsPort >= 0) {
    qor::server::HttpDaemonOptions options;
    options.host = config.metricsHost;
    options.port = config.metricsPort;
    options.threads = 1;
    options.connections = 64;
    metricsDaemon = std::make_unique<qor::server::HttpDaemon>(
        options, [&service](const qor::server::HttpHead& head) { return service.MetricsPage(head); },
        &qor::server::SettingsService::Refusal, scrapes);
  }
  // The bound port alone on the first line: whoever started us with port 0 reads it.
  std::printf("%d\n", daemon.Port());
  std::fflush(stdout);
  // An instance starts without its database and answers once it is there.
  try {
    store->Ping();
  } catch (const qor::server::DatabaseUnavailable& e) {
    qor::server::LogLine(std::string("the database is not reachable yet: ") + e.what());
  }
  qor::server::LogLine("serving " + config.db + " on " + config.host + ":" + std::to_string(daemon.Port()) + ", user " +
                       config.user + ", " + std::to_string(config.threads) + " threads, " +
                       std::to_string(config.connections) + " connections at most, " +
                       std::to_string(config.connectionsPerAddress) + " per address");
  if (metricsDaemon) {
    qor::server::LogLine("metrics on http://" + config.metricsHost + ":" + std::to_string(metricsDaemon->Port()) +
                         "/metrics");
  }

  const int signal = WaitForStopSignal();
  daemon.StopAccepting();
  qor::server::LogLine("stopping on signal " + std::to_string(signal) + ": new connections refused, " +
                       std::to_string(kStopGrace.count()) + " s for requests in progress");
  daemon.Finish(kStopGrace);
  qor::server::LogLine("stopped");
  return 0;
}

int Set(const std::vector<std::string>& args) {
  const CommandLine line = ParseCommandLine(args, {"db"});
  if (line.words.size() != 2) throw std::invalid_argument("set needs KEY VALUE");
  const auto store = qor::server::OpenOptionStore(line.Option("db", "qor-settings.db"));
  store->Set({{line.words[0], line.words[1]}});
  return 0;
}

int Get(const std::vector<std::string>& args) {
  const CommandLine line = ParseCommandLine(args, {"db"});
  if (line.words.size() != 1) throw std::invalid_argument("get needs KEY");
  const auto store = qor::server::OpenOptionStore(line.Option("db", "qor-settings.db"));
  const auto values = store->Lookup(line.words[0]);
  if (values.empty()) {
    std::fprintf(stderr, "qor-settings: no row for %s\n", line.words[0].c_str());
    return 1;
  }
  std::cout << values.front() << "\n";
  return 0;
}

int PublishCommand(const std::vector<std::string>& args) {
  const CommandLine line = ParseCommandLine(args, {"db", "url", "version", "must", "key"});
  if (line.words.size() != 1) throw std::invalid_argument("publish needs PACKAGE.zip");
  const std::string url = line.Option("url", "");
  const std::string version = line.Option("version", "");
  if (url.empty() || version.empty()) throw std::invalid_argument("publish needs --url and --version");
  const std::string must = line.Option("must", "0");
  const auto store = qor::server::OpenOptionStore(line.Option("db", "qor-settings.db"));
  const qor::server::PublishResult result =
      qor::server::Publish(line.words[0], url, version, must, line.Option("key", ""), *store);
  for (const auto& warning : result.warnings) std::fprintf(stderr, "qor-settings: warning: %s\n", warning.c_str());
  if (result.signature.empty()) {
    std::fprintf(stderr,
                 "qor-settings: note: published unsigned (no --key): installers built with a release public key "
                 "will refuse this release\n");
  }
  std::printf("published %s as %s, SHA-256 %s\n", line.words[0].c_str(), version.c_str(), result.sha256.c_str());
  return 0;
}

int Keygen(const std::vector<std::string>& args) {
  const CommandLine line = ParseCommandLine(args, {});
  if (line.words.size() != 1) throw std::invalid_argument("keygen needs KEYFILE");
  qor::server::GenerateReleaseKey(line.words[0]);
  std::printf("wrote the private key %s (keep it offline) and the public key %s.pub\n", line.words[0].c_str(),
              line.words[0].c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    if (command == "serve") return Serve(rest);
    if (command == "set") return Set(rest);
    if (command == "get") return Get(rest);
    if (command == "publish") return PublishCommand(rest);
    if (command == "keygen") return Keygen(rest);
    std::fputs(kUsage, stderr);
    return 2;
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "qor-settings: %s\n%s", e.what(), kUsage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qor-settings: %s\n", e.what());
    return 1;
  }
}
