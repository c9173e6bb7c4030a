#pragma once

#include <string>

#include "ServerProcess.h"

namespace qor::test {

// A PostgreSQL server of the test's own: a fresh cluster (initdb) in a
// scratch folder, listening on a free loopback port with its sockets in that
// folder, started and stopped with pg_ctl. PostgreSQL refuses to run as
// root, so as root it runs as "nobody", the folder handed over to it.
// Connections over TCP need the password kPassword for the user kUser.
class PostgresServer {
 public:
  static constexpr char kUser[] = "qor";
  static constexpr char kPassword[] = "pg-Pass-5512";

  // Creates the cluster and starts it; raises std::runtime_error with the
  // tool's output when it cannot.
  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  void Start();
  // Fast shutdown: open sessions are ended, as when the machine goes down.
  void Stop();
  // postgresql://qor@127.0.0.1:PORT/postgres, without the password.
  std::string Address() const;

 private:
  void Run(const std::string& what, const std::vector<std::string>& args) const;

  ScratchDir dir_;
  int port_ = 0;
  bool running_ = false;
};

}  // namespace qor::test
