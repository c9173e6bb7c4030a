// qor-settings: the settings server the installer asks at start, and the
// operator's commands on its option table. Every command, its arguments and
// its help are in kCommands below.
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

#include "server/CachedOptionStore.h"
#include "server/CommandLine.h"
#include "server/HttpDaemon.h"
#include "server/LiveConfig.h"
#include "server/LogText.h"
#include "server/OptionStore.h"
#include "server/ReleaseCommands.h"
#include "server/ServerConfig.h"
#include "server/ServiceNotify.h"
#include "server/SettingsService.h"

namespace {

// SIGINT, SIGTERM and SIGHUP write their number into a pipe that the main
// thread waits on. A handler rather than a blocked mask: threads the process has
// before main (the sanitizers' own) would otherwise take the signal with its
// default action.
int gStopPipe[2] = {-1, -1};

void OnStopSignal(int signal) {
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const auto written = write(gStopPipe[1], &byte, 1);
}

void CatchSignals() {
  if (pipe2(gStopPipe, O_CLOEXEC) != 0) throw std::runtime_error("cannot create the stop pipe");
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

int WaitForSignal() {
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

// Reads the config again (SIGHUP); one with an error changes nothing.
void Reload(const qor::server::CommandLine& line, qor::server::LiveConfig& config) {
  qor::server::NotifyServiceManager("RELOADING=1");
  try {
    const auto kept = config.Replace(qor::server::ParseServeArguments(line));
    qor::server::SetLogFormat(config.Current()->logFormat);
    std::string note;
    for (const auto& name : kept) note += (note.empty() ? "" : ", ") + name;
    qor::server::LogLine("reloaded the config" +
                         (note.empty() ? "" : "; these keep their running values until a restart: " + note));
  } catch (const std::exception& e) {
    qor::server::LogLine(std::string("the config is not reloaded, the running one stays: ") + e.what());
  }
  qor::server::NotifyServiceManager("READY=1");
}

int Serve(const qor::server::CommandLine& line) {
  qor::server::LiveConfig live(qor::server::ParseServeArguments(line));
  // What the process is built around; only a restart changes it.
  const auto config = live.Current();
  qor::server::SetLogFormat(config->logFormat);
  EnsureDescriptorsFor(config->connections);
  std::unique_ptr<qor::server::OptionStore> store = qor::server::OpenOptionStore(config->db, config->dbPassword);
  if (config->cacheMaxAge > 0) {
    store =
        std::make_unique<qor::server::CachedOptionStore>(std::move(store), std::chrono::seconds(config->cacheMaxAge));
  }
  CatchSignals();

  qor::server::Metrics metrics;
  qor::server::SettingsService service(live, *store, metrics);
  qor::server::HttpDaemon daemon(
      {config->host, config->port, config->threads, config->connections, config->connectionsPerAddress,
       config->trustedProxies},
      [&service](const qor::server::HttpHead& head) { return service.Start(head); },
      &qor::server::SettingsService::Refusal, metrics);
  // The metrics listener counts nothing of its own into what it shows.
  qor::server::Metrics scrapes;
  std::unique_ptr<qor::server::HttpDaemon> metricsDaemon;
  if (config->metricsPort >= 0) {
    qor::server::HttpDaemonOptions options;
    options.host = config->metricsHost;
    options.port = config->metricsPort;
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
  qor::server::LogLine("serving " + config->db + " on " + config->host + ":" + std::to_string(daemon.Port()) +
                       ", user " + config->user + ", " + std::to_string(config->threads) + " threads, " +
                       std::to_string(config->connections) + " connections at most, " +
                       std::to_string(config->connectionsPerAddress) + " per address");
  if (metricsDaemon) {
    qor::server::LogLine("metrics on http://" + config->metricsHost + ":" + std::to_string(metricsDaemon->Port()) +
                         "/metrics");
  }
  qor::server::NotifyServiceManager("READY=1");

  int signal = 0;
  while ((signal = WaitForSignal()) == SIGHUP) Reload(line, live);
  qor::server::NotifyServiceManager("STOPPING=1");
  daemon.StopAccepting();
  qor::server::LogLine("stopping on signal " + std::to_string(signal) + ": new connections refused, " +
                       std::to_string(kStopGrace.count()) + " s for requests in progress");
  daemon.Finish(kStopGrace);
  qor::server::LogLine("stopped");
  return 0;
}

int Set(const qor::server::CommandLine& line) {
  line.AllowOnly({"db"});
  line.ExpectWords(2, "set needs KEY VALUE");
  const auto store = qor::server::OpenOptionStore(line.Option("db", "qor-settings.db"));
  store->Set({{line.words[0], line.words[1]}});
  return 0;
}

int Get(const qor::server::CommandLine& line) {
  line.AllowOnly({"db"});
  line.ExpectWords(1, "get needs KEY");
  const auto store = qor::server::OpenOptionStore(line.Option("db", "qor-settings.db"));
  const auto values = store->Lookup(line.words[0]);
  if (values.empty()) {
    std::fprintf(stderr, "qor-settings: no row for %s\n", line.words[0].c_str());
    return 1;
  }
  std::cout << values.front() << "\n";
  return 0;
}

struct Command {
  std::string_view name;
  // The arguments after the name, for the usage text; a line break goes
  // on under the first argument.
  std::string_view synopsis;
  // What --help says of it.
  std::string_view help;
  int (*run)(const qor::server::CommandLine&);
};

constexpr Command kCommands[] = {
    {"serve",
     "[--listen HOST:PORT] [--db DB] [--config FILE] [--user NAME] [--context PATH]\n"
     "[--threads N] [--connections N] [--connections-per-address N]\n"
     "[--trusted-proxies CIDR,CIDR] [--metrics-listen HOST:PORT] [--log-format text|json]\n"
     "[--readable KEY,KEY] [--cache-max-age SECONDS]",
     "Answers the installer's lookups over HTTP. Every --NAME VALUE (a - in NAME stands for _) may also be a\n"
     "\"NAME = VALUE\" line of the config file (the command line wins): listen (default 127.0.0.1:8089;\n"
     "port 0: any free one, printed as the first line of the output), db, db_password, context (datasnap/),\n"
     "user (system), password, threads (2), connections (1024 open at once), connections_per_address (64\n"
     "open at once from one client address), trusted_proxies (load balancers whose X-Forwarded-For names\n"
     "the client; none), metrics_listen (HOST:PORT of GET /metrics; off), log_format (text or json),\n"
     "readable (keys beyond the installer's that lookups read), cache_max_age (1: seconds a looked-up value\n"
     "is answered from memory at most, when a change cannot be seen; 0: no cache). The config file must have\n"
     "no group or other permission bits and be owned by root or the server's user. SIGTERM and SIGINT refuse new "
     "connections and give\n"
     "requests in progress 5 s. SIGHUP reads the config again: user, password, readable and log_format\n"
     "apply at once, the others at a restart. Under systemd (Type=notify) it reports READY=1 once it serves.",
     Serve},
    {"set", "KEY VALUE [--db DB]", "Replaces every row of KEY with one row holding VALUE.", Set},
    {"get", "KEY [--db DB]", "Prints the first value of KEY; exit code 1 when it has none.", Get},
    {"publish",
     "PACKAGE.zip --url URL --version V [--must N] [--key RELEASE_KEY [PASSPHRASE]]\n"
     "[--timestamp-key TIMESTAMP_KEY [--valid-hours N]] [--db DB]",
     "Checks the package's layout, computes its SHA-256 and size and stores the release under the next serial\n"
     "(one more than the history's highest; printed) in one transaction: PsVersion, PsVersionNewURL,\n"
     "PsVersionMust, PsVersionSHA256, PsVersionSize, PsVersionSerial, PsVersionSignature (the offline release\n"
     "key's signature of them), a history row, and PsVersionExpires and PsVersionTimestamp, countersigned with\n"
     "--timestamp-key for --valid-hours (25) or else emptied until `timestamp` runs. Refuses a database whose\n"
     "PsVersionSerial is not a serial of its history.",
     qor::server::PublishCommand},
    {"timestamp", "--key TIMESTAMP_KEY --release-public-key RELEASE_KEY.pub [--valid-hours N] [--db DB]",
     "Countersigns the current release with the online timestamp key for --valid-hours (25, at most 168):\n"
     "PsVersionExpires and PsVersionTimestamp. Refuses, changing nothing, unless PsVersionSignature is the\n"
     "release key's signature of the options stored. Run it hourly (the Debian package's timer does).",
     qor::server::TimestampCommand},
    {"rollback", "--to SERIAL --key TIMESTAMP_KEY --release-public-key RELEASE_KEY.pub [--valid-hours N] [--db DB]",
     "Points the options back to the release of an earlier serial, its signature verified again, and\n"
     "countersigns it. Machines that installed a later serial keep refusing it: to bring them back, publish\n"
     "the old package again with the release key.",
     qor::server::RollbackCommand},
    {"releases", "[--db DB]",
     "Lists the published releases: serial, version, size, SHA-256, address, published (UTC), signed.",
     qor::server::ReleasesCommand},
    {"keygen", "KEYFILE [--role release|timestamp] [PASSPHRASE]",
     "Writes a new key to KEYFILE (mode 0600) and its public half to KEYFILE.pub; never overwrites either.\n"
     "A release key (the default) is encrypted under a passphrase; a timestamp key is written in clear.",
     qor::server::KeygenCommand},
};

constexpr std::string_view kNotes =
    "DB is a SQLite file (default qor-settings.db) or postgresql://USER@HOST:PORT/DBNAME.\n"
    "PASSPHRASE, of the release key: --passphrase-fd N (a line read from descriptor N) or\n"
    "--passphrase-file FILE (its first line; mode 600), else asked on the terminal; never an argument.\n"
    "The password comes from the config file (password = ...) or QOR_SETTINGS_PASSWORD;\n"
    "PostgreSQL's from the config file (db_password = ...), PGPASSWORD or ~/.pgpass.\n";

// One line per command (continued under its first argument), then the notes.
std::string Usage() {
  std::string usage;
  for (const Command& command : kCommands) {
    const std::string lead =
        std::string(usage.empty() ? "usage: " : "       ") + "qor-settings " + std::string(command.name) + " ";
    usage += lead;
    for (const char c : command.synopsis) {
      usage += c;
      if (c == '\n') usage += std::string(lead.size(), ' ');
    }
    usage += '\n';
  }
  usage += "       qor-settings --help\n";
  return usage + std::string(kNotes);
}

std::string Help() {
  std::string help = Usage();
  for (const Command& command : kCommands) {
    help += "\n" + std::string(command.name) + ":\n  ";
    for (const char c : command.help) help += c == '\n' ? std::string("\n  ") : std::string(1, c);
    help += '\n';
  }
  return help;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "help")) {
    std::fputs(Help().c_str(), stdout);
    return 0;
  }
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    if (!args.empty() && args[0] == c.name) command = &c;
  }
  if (!command) {
    std::fputs(Usage().c_str(), stderr);
    return 2;
  }
  try {
    return command->run(qor::server::ParseCommandLine({args.begin() + 1, args.end()}));
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "qor-settings: %s\n%s", e.what(), Usage().c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qor-settings: %s\n", e.what());
    return 1;
  }
}
