/*
 * Launches the qor-settings executable with posix_spawn, with the child's stdout and stderr sent
 * to files that are read back for results, ports and log lines. RunSettingsCommand runs one
 * command to completion in a throwaway ScratchDir. ServerProcess starts a server on a loopback
 * port the system picks and polls its output file for the port it prints. It sends SIGTERM when
 * stopped or destroyed. Every child runs in a new session, without QOR_SETTINGS_PASSWORD from the
 * parent's environment.
 */
#include "ServerProcess.h"

#include "lib/Wait.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace qor::test {
namespace {

// The pointers point into strings, so strings must outlive the result and not change; the trailing
// null ends the array as posix_spawn requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Starts qor-settings with stdout and stderr sent to files.
pid_t Spawn(const std::vector<std::string>& args, const std::string& outFile, const std::string& errFile) {
  std::vector<std::string> argv{QOR_SETTINGS_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // rfind at position 0 is a prefix test: only entries starting with QOR_SETTINGS_PASSWORD= are
    // left out.
    if (std::string(*e).rfind("QOR_SETTINGS_PASSWORD=", 0) != 0) env.emplace_back(*e);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child opens these files as its fds 1 and 2, owner-only, truncating output from an earlier
  // run.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A session of its own: no controlling terminal, so a command that would
  // ask one for a passphrase says so instead of waiting for whoever runs
  // the tests to type.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  auto argp = Pointers(argv);
  auto envp = Pointers(env);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, argp.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A process killed by a signal gives -1, the value CommandResult documents.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void WritePrivateText(const std::string& path, const std::string& text) {
  WriteText(path, text);
  if (chmod(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + path + " private");
}

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream s;
  s << file.rdbuf();
  return s.str();
}

ScratchDir::ScratchDir() {
  // mkdtemp replaces the XXXXXX in place, so pattern ends up as the created folder's name.
  std::string pattern = std::filesystem::temp_directory_path() / "qor-server-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch folder");
  path_ = pattern;
}

ScratchDir::~ScratchDir() { std::filesystem::remove_all(path_); }

CommandResult RunSettingsCommand(const std::vector<std::string>& args) {
  ScratchDir dir;
  const std::string out = dir.Path() + "/out", err = dir.Path() + "/err";
  CommandResult result;
  // Wait returns only after the child exits, so both files are complete before they are read.
  result.status = Wait(Spawn(args, out, err));
  result.out = ReadText(out);
  result.err = ReadText(err);
  return result;
}

ServerProcess::ServerProcess(const std::string& db, const std::string& configFile, const std::string& output) {
  const std::string base = output.empty() ? db : output;
  const std::string outFile = base + ".out";
  errFile_ = base + ".err";
  // Port 0 lets the system pick a free port, which the server prints.
  pid_ = Spawn({"serve", "--listen", "127.0.0.1:0", "--db", db, "--config", configFile}, outFile, errFile_);
  // The first line of stdout is the bound port, looked for while the server
  // is still alive.
  const bool printed = WaitUntil(std::chrono::seconds(10), [&] {
    const std::string out = ReadText(outFile);
    // A newline means the first line is complete; stoi reads its leading digits as the port.
    if (out.find('\n') != std::string::npos) {
      port_ = std::stoi(out);
      return true;
    }
    // WNOHANG checks without blocking; a reaped child gets pid_ = -1 so the destructor's Stop does
    // not signal or wait on it.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("qor-settings ended at start: " + ReadText(errFile_));
    }
    return false;
  });
  if (!printed) throw std::runtime_error("qor-settings printed no port");
}

int ServerProcess::Stop() {
  // Already stopped or never started: nothing to signal.
  if (pid_ < 0) return -1;
  kill(pid_, SIGTERM);
  const int code = Wait(pid_);
  pid_ = -1;
  return code;
}

ServerProcess::~ServerProcess() { Stop(); }

std::string ServerProcess::Errors() const { return ReadText(errFile_); }

int ServerProcess::MetricsPort() const {
  constexpr std::string_view kMarker = "metrics on http://127.0.0.1:";
  if (!WaitForLog(kMarker)) return 0;
  const std::string log = Errors();
  // The number right after the marker; stoi stops at the first non-digit.
  return std::stoi(log.substr(log.find(kMarker) + kMarker.size()));
}

bool ServerProcess::WaitForLog(std::string_view text, std::chrono::milliseconds limit) const {
  return WaitUntil(limit, [&] { return Errors().find(text) != std::string::npos; });
}

}  // namespace qor::test
