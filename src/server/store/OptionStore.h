#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "server/store/ChangeWatch.h"

namespace qor::server {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The database cannot be reached (stopped, unreachable, refusing our login):
// a lookup is answered 503 and tried again with the next request.
class DatabaseUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reads and writes of one transaction on the option table.
class OptionTransaction {
 public:
  virtual ~OptionTransaction() = default;
  // The values stored for the key, in the order they were stored, this
  // transaction's writes included.
  virtual std::vector<std::string> Lookup(const std::string& key) = 0;
  // Replaces every row of the key with these rows, in this order (none: the
  // key has no row afterwards).
  virtual void Replace(const std::string& key, const std::vector<std::string>& rows) = 0;
};

// The option table CROptionCode (CodeType, DataValue). The key is always bound
// as a parameter; no text from a client ever becomes SQL. Every method may be
// called from any thread at once.
class OptionStore {
 public:
  virtual ~OptionStore() = default;

  // The values stored for the key, in the order they were stored.
  virtual std::vector<std::string> Lookup(const std::string& key) = 0;
  // Every write goes through here: runs `work` in one transaction that holds
  // the writers' lock from its start, so what it reads stays true until it
  // commits, and writers (in this process or another, on this database)
  // run one after the other. Commits when `work` returns; rolls back and
  // rethrows when it throws. Lookups meanwhile read the committed rows: they
  // see everything before or everything after.
  virtual void Transact(const std::function<void(OptionTransaction&)>& work) = 0;
  // Replaces every row of each key with one row of the given value, all in
  // one transaction.
  void Set(const KeyValues& values);
  // Reads the table once; raises DatabaseUnavailable with the reason when
  // the database does not answer.
  virtual void Ping() = 0;
  // What sees the changes other processes make to the table (see
  // CachedOptionStore); made once, by the server.
  virtual std::unique_ptr<ChangeWatch> WatchChanges() = 0;
};

// `db` is a SQLite file (created when missing) or a PostgreSQL address
// "postgresql://USER@HOST:PORT/DBNAME"; the table is created on first use.
// A PostgreSQL address never carries the password: it comes from `password`
// when not empty, else from PGPASSWORD or ~/.pgpass as libpq finds it.
std::unique_ptr<OptionStore> OpenOptionStore(const std::string& db, const std::string& password = {});

}  // namespace qor::server
