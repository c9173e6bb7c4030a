#include "PostgresServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace qor::test {
namespace {

constexpr char kBin[] = "/usr/lib/postgresql/15/bin/";

// A port nobody listens on now; PostgreSQL takes it a moment later.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  close(fd);
  if (!ok) throw std::runtime_error("cannot find a free port");
  return ntohs(address.sin_port);
}

// Root hands the path to "nobody", under whom the server runs.
void HandOver(const std::string& path) {
  if (geteuid() != 0) return;
  const passwd* nobody = getpwnam("nobody");
  if (!nobody || chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
    throw std::runtime_error("cannot hand " + path + " to the user nobody");
  }
}

}  // namespace

PostgresServer::PostgresServer() : port_(FreeLoopbackPort()) {
  HandOver(dir_.Path());
  const std::string passwordFile = dir_.Path() + "/password";
  WriteText(passwordFile, kPassword);
  HandOver(passwordFile);
  Run("initdb", {std::string(kBin) + "initdb", "-D", dir_.Path() + "/data", "-U", kUser, "--pwfile", passwordFile,
                 "--auth-local=trust", "--auth-host=scram-sha-256", "--no-sync", "--no-instructions", "-E", "UTF8",
                 "--locale=C"});
  Start();
}

PostgresServer::~PostgresServer() {
  try {
    Stop();
  } catch (const std::exception&) {
    // The folder goes anyway; a server left behind dies with its files.
  }
}

void PostgresServer::Start() {
  Run("pg_ctl start",
      {std::string(kBin) + "pg_ctl", "-D", dir_.Path() + "/data", "-l", dir_.Path() + "/server.log", "-w", "-t", "30",
       "-o", "-p " + std::to_string(port_) + " -k " + dir_.Path() + " -c listen_addresses=127.0.0.1 -c fsync=off",
       "start"});
  running_ = true;
}

void PostgresServer::Stop() {
  if (!running_) return;
  running_ = false;
  Run("pg_ctl stop",
      {std::string(kBin) + "pg_ctl", "-D", dir_.Path() + "/data", "-m", "fast", "-w", "-t", "30", "stop"});
}

std::string PostgresServer::Address() const {
  return std::string("postgresql://") + kUser + "@127.0.0.1:" + std::to_string(port_) + "/postgres";
}

void PostgresServer::Run(const std::string& what, const std::vector<std::string>& args) const {
  std::vector<std::string> argv;
  if (geteuid() == 0) argv = {"/usr/sbin/runuser", "-u", "nobody", "--"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const std::string output = dir_.Path() + "/" + what + ".out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The tools look at their working folder; nobody may not enter ours.
  posix_spawn_file_actions_addchdir_np(&actions, dir_.Path().c_str());
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(what + " failed: " + ReadText(output) + ReadText(dir_.Path() + "/server.log"));
  }
}

}  // namespace qor::test
