#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace qor::test {

// The output and exit status of a finished command.
struct CommandResult {
  int status = -1;  // exit code, or -1 when killed
  std::string out;
  std::string err;
};

// Runs qor-settings with the arguments, without QOR_SETTINGS_PASSWORD from
// the test's environment, and waits for it.
CommandResult RunSettingsCommand(const std::vector<std::string>& args);

// A real qor-settings server on 127.0.0.1 with a port the system chose; it
// is stopped with SIGTERM when the object goes away. Its stdout and stderr go
// to files named `output` + ".out" and ".err" (`db` + ... by default).
class ServerProcess {
 public:
  ServerProcess(const std::string& db, const std::string& configFile, const std::string& output = "");
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  // Sends SIGTERM and waits; the exit code.
  int Stop();
  // What the server wrote to stderr so far (complete after Stop).
  std::string Errors() const;
  // Waits until the server has logged `text`; false when `limit` passes first.
  bool WaitForLog(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // The port of its metrics listener (metrics_listen = 127.0.0.1:0), from
  // the line it logs at start; 0 when none is logged.
  int MetricsPort() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string errFile_;
};

// A fresh folder under the build tree's temporary area, removed afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void WriteText(const std::string& path, const std::string& text);
// WriteText, the file then its owner's alone (mode 0600), as the server
// requires of a config file that holds a password.
void WritePrivateText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);

}  // namespace qor::test
