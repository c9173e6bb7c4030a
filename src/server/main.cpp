// qor-settings: the settings server the installer asks at start, and the
// operator's commands on its option table.
//
//   qor-settings serve [--listen HOST:PORT] [--db PATH] [--config FILE] [--user NAME] [--context PATH] [--threads N]
//   qor-settings set KEY VALUE [--db PATH]
//   qor-settings get KEY [--db PATH]
//   qor-settings publish PACKAGE.zip --url URL --version V [--must N] [--key KEYFILE] [--db PATH]
//   qor-settings keygen KEYFILE
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/SettingsWire.h"
#include "server/OptionStore.h"
#include "server/Publish.h"
#include "server/ReleaseKey.h"
#include "server/ServerConfig.h"
#include "server/SettingsService.h"

namespace {

constexpr char kUsage[] =
    "usage: qor-settings serve [--listen HOST:PORT] [--db PATH] [--config FILE] [--user NAME] [--context PATH] "
    "[--threads N]\n"
    "       qor-settings set KEY VALUE [--db PATH]\n"
    "       qor-settings get KEY [--db PATH]\n"
    "       qor-settings publish PACKAGE.zip --url URL --version V [--must N] [--key KEYFILE] [--db PATH]\n"
    "       qor-settings keygen KEYFILE\n"
    "The password comes from the config file (password = ...) or QOR_SETTINGS_PASSWORD.\n";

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

// SIGINT and SIGTERM write their number into a pipe that one thread waits
// on; that thread stops the server. A handler rather than a blocked mask:
// threads the process has before main (the sanitizers' own) would otherwise
// take the signal with its default action.
int gStopPipe[2] = {-1, -1};

void OnStopSignal(int signal) {
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const auto written = write(gStopPipe[1], &byte, 1);
}

void CatchStopSignals() {
  if (pipe(gStopPipe) != 0) throw std::runtime_error("cannot create the stop pipe");
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// The signal's number, or 0 when woken by WakeStopper.
int WaitForStopSignal() {
  char byte = 0;
  while (read(gStopPipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  return byte;
}

void WakeStopper() { OnStopSignal(0); }

int Serve(const std::vector<std::string>& args) {
  const qor::server::ServerConfig config = qor::server::ParseServeArguments(args);
  qor::server::OptionStore store(config.db);
  CatchStopSignals();

  httplib::Server server;
  const int threads = config.threads;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  server.set_payload_max_length(qor::wire::kMaxBodyBytes);
  // Headers and body go out in separate writes: with Nagle on, each answer
  // waits for the client's delayed acknowledgement.
  server.set_tcp_nodelay(true);
  // A client may keep its connection for many lookups (the default closes
  // it after five).
  server.set_keep_alive_max_count(1000);
  qor::server::InstallSettingsService(server, config, store);

  // cpp-httplib listens with a backlog of 5, built into the library: a burst
  // of merchants connecting at once overflows it and connections are reset.
  // Its socket hook sees the listening socket before the bind; listening
  // again after the bind enlarges the queue.
  int listenSocket = -1;
  server.set_socket_options([&listenSocket](socket_t sock) {
    httplib::default_socket_options(sock);
    listenSocket = sock;
  });
  const int port = config.port == 0 ? server.bind_to_any_port(config.host)
                                    : (server.bind_to_port(config.host, config.port) ? config.port : -1);
  if (port < 0 || ::listen(listenSocket, SOMAXCONN) != 0) {
    std::fprintf(stderr, "qor-settings: cannot listen on %s:%d\n", config.host.c_str(), config.port);
    return 1;
  }
  // The bound port alone on the first line: whoever started us with port 0 reads it.
  std::printf("%d\n", port);
  std::fflush(stdout);
  std::fprintf(stderr, "qor-settings: serving %s on %s:%d, user %s, %d threads\n", config.db.c_str(),
               config.host.c_str(), port, config.user.c_str(), threads);

  std::atomic<bool> listenerEnded{false};
  std::thread stopper([&] {
    const int signal = WaitForStopSignal();
    if (signal == 0) return;  // the listener ended by itself
    std::fprintf(stderr, "qor-settings: stopping on signal %d\n", signal);
    // A stop before the listener runs would be lost: a signal right after
    // the port was printed must still end the server.
    while (!server.is_running() && !listenerEnded) std::this_thread::yield();
    server.stop();
  });
  const bool ok = server.listen_after_bind();
  listenerEnded = true;
  WakeStopper();
  stopper.join();
  return ok ? 0 : 1;
}

int Set(const std::vector<std::string>& args) {
  const CommandLine line = ParseCommandLine(args, {"db"});
  if (line.words.size() != 2) throw std::invalid_argument("set needs KEY VALUE");
  qor::server::OptionStore store(line.Option("db", "qor-settings.db"));
  store.Set({{line.words[0], line.words[1]}});
  return 0;
}

int Get(const std::vector<std::string>& args) {
  const CommandLine line = ParseCommandLine(args, {"db"});
  if (line.words.size() != 1) throw std::invalid_argument("get needs KEY");
  qor::server::OptionStore store(line.Option("db", "qor-settings.db"));
  const auto values = store.Lookup(line.words[0]);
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
  qor::server::OptionStore store(line.Option("db", "qor-settings.db"));
  const qor::server::PublishResult result =
      qor::server::Publish(line.words[0], url, version, must, line.Option("key", ""), store);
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
