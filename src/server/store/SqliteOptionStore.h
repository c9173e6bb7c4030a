#pragma once

#include <string>

#include "server/store/OptionStore.h"
#include "server/store/PerThread.h"

namespace qor::server {

// The option table in a SQLite file, for one instance on one machine. Each
// thread reads through its own connection, so lookups run in parallel.
class SqliteOptionStore : public OptionStore {
 public:
  // Opens (creating when missing) the database and the table.
  explicit SqliteOptionStore(std::string path);
  ~SqliteOptionStore() override;

  std::vector<std::string> Lookup(const std::string& key) override;
  void Transact(const std::function<void(OptionTransaction&)>& work) override;
  void Ping() override;
  // Writes to the file or its write-ahead log, by any process here.
  std::unique_ptr<ChangeWatch> WatchChanges() override;

 private:
  struct Connection;
  const std::string path_;
  PerThread<Connection> connections_;
};

}  // namespace qor::server
