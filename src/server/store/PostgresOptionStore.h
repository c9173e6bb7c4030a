#pragma once

#include <string>

#include "server/store/OptionStore.h"
#include "server/store/PerThread.h"

namespace qor::server {

// The option table in a PostgreSQL database that any number of instances and
// operator commands share. Each thread keeps its own connection; one that
// broke (the database restarted, the network dropped) is opened again on
// the thread's next request, so an instance recovers by itself. Connecting
// and every statement are bounded in time, well inside a request's deadline:
// a database that went away costs a request seconds, never a hang.
class PostgresOptionStore : public OptionStore {
 public:
  // Connects on first use. Raises std::invalid_argument when the address is
  // not one, or carries a password.
  PostgresOptionStore(const std::string& address, const std::string& password);
  ~PostgresOptionStore() override;

  std::vector<std::string> Lookup(const std::string& key) override;
  void Transact(const std::function<void(OptionTransaction&)>& work) override;
  void Ping() override;
  // NOTIFYs that every Set sends in its transaction, on a connection of the
  // watch's own.
  std::unique_ptr<ChangeWatch> WatchChanges() override;

  // Whether `db` names a PostgreSQL database rather than a SQLite file.
  static bool IsAddress(const std::string& db);
  // The sslmode the connection adds to a valid address: none when the
  // address (or its service, or PGSSLMODE) names one or reaches only this
  // machine (Unix sockets, loopback addresses written as numbers), else
  // "verify-full", so that nobody on the path can read or answer in the
  // database's stead. The hosts are those libpq will use: what the address
  // leaves open comes from its service file entry, then PGHOST/PGHOSTADDR.
  static std::string SslModeFor(const std::string& address);

 private:
  struct Connection;
  class NotificationWatch;
  // Runs `work` on this thread's connection, opening it when needed. A
  // connection found broken is opened once more and the work run again, so
  // the first request after the database came back succeeds.
  template <typename Work>
  auto Retrying(Work work);

  std::string address_;
  std::string password_;
  std::string sslMode_;
  PerThread<Connection> connections_;
};

}  // namespace qor::server
