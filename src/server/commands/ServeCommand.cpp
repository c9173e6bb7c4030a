#include "server/commands/ServeCommand.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "server/config/LiveConfig.h"
#include "server/config/ServerConfig.h"
#include "server/http/HttpDaemon.h"
#include "server/process/LogText.h"
#include "server/process/Metrics.h"
#include "server/process/ServiceNotify.h"
#include "server/process/Signals.h"
#include "server/service/SettingsService.h"
#include "server/store/CachedOptionStore.h"
#include "server/store/OptionStore.h"

namespace qor::server {
namespace {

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

// Reads the config again (SIGHUP); one with an error changes nothing.
void Reload(const CommandLine& line, LiveConfig& config) {
  NotifyServiceManager("RELOADING=1");
  try {
    const auto kept = config.Replace(ParseServeArguments(line));
    SetLogFormat(config.Current()->logFormat);
    std::string note;
    for (const auto& name : kept) note += (note.empty() ? "" : ", ") + name;
    LogLine("reloaded the config" + (note.empty() ? "" : "; these keep their running values until a restart: " + note));
  } catch (const std::exception& e) {
    LogLine(std::string("the config is not reloaded, the running one stays: ") + e.what());
  }
  NotifyServiceManager("READY=1");
}

}  // namespace

int ServeCommand(const CommandLine& line) {
  LiveConfig live(ParseServeArguments(line));
  // What the process is built around; only a restart changes it.
  const auto config = live.Current();
  SetLogFormat(config->logFormat);
  EnsureDescriptorsFor(config->connections);
  std::unique_ptr<OptionStore> store = OpenOptionStore(config->db, config->dbPassword);
  if (config->cacheMaxAge > 0) {
    store = std::make_unique<CachedOptionStore>(std::move(store), std::chrono::seconds(config->cacheMaxAge));
  }
  CatchSignals();

  Metrics metrics;
  SettingsService service(live, *store, metrics);
  HttpDaemon daemon(
      {config->host, config->port, config->threads, config->connections, config->connectionsPerAddress,
       config->trustedProxies},
      [&service](const HttpHead& head) { return service.Start(head); }, &SettingsService::Refusal, metrics);
  // The metrics listener counts nothing of its own into what it shows.
  Metrics scrapes;
  std::unique_ptr<HttpDaemon> metricsDaemon;
  if (config->metricsPort >= 0) {
    HttpDaemonOptions options;
    options.host = config->metricsHost;
    options.port = config->metricsPort;
    options.threads = 1;
    options.connections = 64;
    metricsDaemon = std::make_unique<HttpDaemon>(
        options, [&service](const HttpHead& head) { return service.MetricsPage(head); }, &SettingsService::Refusal,
        scrapes);
  }
  // The bound port alone on the first line: whoever started us with port 0 reads it.
  std::printf("%d\n", daemon.Port());
  std::fflush(stdout);
  // An instance starts without its database and answers once it is there.
  try {
    store->Ping();
  } catch (const DatabaseUnavailable& e) {
    LogLine(std::string("the database is not reachable yet: ") + e.what());
  }
  LogLine("serving " + config->db + " on " + config->host + ":" + std::to_string(daemon.Port()) + ", user " +
          config->user + ", " + std::to_string(config->threads) + " threads, " + std::to_string(config->connections) +
          " connections at most, " + std::to_string(config->connectionsPerAddress) + " per address");
  if (metricsDaemon) {
    LogLine("metrics on http://" + config->metricsHost + ":" + std::to_string(metricsDaemon->Port()) + "/metrics");
  }
  NotifyServiceManager("READY=1");

  int signal = 0;
  while ((signal = WaitForSignal()) == SIGHUP) Reload(line, live);
  NotifyServiceManager("STOPPING=1");
  daemon.StopAccepting();
  LogLine("stopping on signal " + std::to_string(signal) + ": new connections refused, " +
          std::to_string(kStopGrace.count()) + " s for requests in progress");
  daemon.Finish(kStopGrace);
  LogLine("stopped");
  return 0;
}

}  // namespace qor::server
