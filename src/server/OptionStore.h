#pragma once

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qor::server {

// The option table CROptionCode (CodeType, DataValue) in a SQLite file. The
// key is always bound as a parameter; no text from a client ever becomes SQL.
// Each thread reads through its own connection, so lookups run in parallel.
class OptionStore {
 public:
  // Opens (creating when missing) the database and the table.
  explicit OptionStore(std::string path);
  ~OptionStore();
  OptionStore(const OptionStore&) = delete;
  OptionStore& operator=(const OptionStore&) = delete;

  // The values stored for the key, in the order they were stored.
  std::vector<std::string> Lookup(const std::string& key);
  // Replaces every row of each key with one row of the given value, all in
  // one transaction.
  void Set(const std::vector<std::pair<std::string, std::string>>& values);

 private:
  struct Connection;
  Connection& ThisThreadsConnection();

  std::string path_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace qor::server
