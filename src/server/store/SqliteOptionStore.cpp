#include "server/store/SqliteOptionStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "server/store/FileChangeWatch.h"

namespace qor::server {
namespace {

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db, std::string("cannot run ") + sql);
}

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) Fail(db, "cannot prepare a statement");
  return Statement(statement, sqlite3_finalize);
}

void Bind(sqlite3* db, sqlite3_stmt* statement, int index, const std::string& text) {
  if (sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    Fail(db, "cannot bind a value");
  }
}

// Creates a missing database file readable by its owner only. SQLite would
// create it readable by all (0644 less the umask), and gives its journal
// files the mode of the database file: those are private too.
void CreatePrivately(const std::string& path) {
  if (path.empty() || path == ":memory:") return;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    close(fd);
  } else if (errno != EEXIST) {
    throw std::runtime_error("cannot create the database " + path + ": " + std::strerror(errno));
  }
}

// The rows of the key through a prepared SELECT of them.
std::vector<std::string> Rows(sqlite3* db, sqlite3_stmt* statement, const std::string& key) {
  sqlite3_reset(statement);
  Bind(db, statement, 1, key);
  std::vector<std::string> values;
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    values.emplace_back(text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, 0))) : "");
  }
  sqlite3_reset(statement);
  if (rc != SQLITE_DONE) Fail(db, "cannot read the option table");
  return values;
}

class SqliteTransaction : public OptionTransaction {
 public:
  SqliteTransaction(sqlite3* db, sqlite3_stmt* lookup)
      : db_(db),
        lookup_(lookup),
        remove_(Prepare(db, "DELETE FROM CROptionCode WHERE CodeType = ?1")),
        insert_(Prepare(db, "INSERT INTO CROptionCode (CodeType, DataValue) VALUES (?1, ?2)")) {}

  std::vector<std::string> Lookup(const std::string& key) override { return Rows(db_, lookup_, key); }

  void Replace(const std::string& key, const std::vector<std::string>& rows) override {
    sqlite3_reset(remove_.get());
    Bind(db_, remove_.get(), 1, key);
    if (sqlite3_step(remove_.get()) != SQLITE_DONE) Fail(db_, "cannot remove " + key);
    for (const auto& row : rows) {
      sqlite3_reset(insert_.get());
      Bind(db_, insert_.get(), 1, key);
      Bind(db_, insert_.get(), 2, row);
      if (sqlite3_step(insert_.get()) != SQLITE_DONE) Fail(db_, "cannot store " + key);
    }
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* lookup_;
  Statement remove_;
  Statement insert_;
};

}  // namespace

struct SqliteOptionStore::Connection {
  sqlite3* db = nullptr;
  Statement lookup{nullptr, sqlite3_finalize};

  explicit Connection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close(db);
      throw std::runtime_error("cannot open the database " + path + ": " + message);
    }
    // Writers (the operator's commands) wait for readers instead of failing.
    sqlite3_busy_timeout(db, 5000);
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db,
         "CREATE TABLE IF NOT EXISTS CROptionCode (CodeType TEXT NOT NULL, DataValue TEXT);"
         "CREATE INDEX IF NOT EXISTS CROptionCode_CodeType ON CROptionCode (CodeType)");
    // rowid keeps the order rows were stored in: the first row is the first stored.
    lookup = Prepare(db, "SELECT DataValue FROM CROptionCode WHERE CodeType = ?1 ORDER BY rowid");
  }
  ~Connection() {
    lookup.reset();
    sqlite3_close(db);
  }
};

SqliteOptionStore::SqliteOptionStore(std::string path)
    : path_(std::move(path)), connections_([this] { return std::make_unique<Connection>(path_); }) {
  CreatePrivately(path_);
  // The first connection opens the file and creates, in WAL mode, its log:
  // both exist from here on while the store lives.
  connections_.Mine();
}

SqliteOptionStore::~SqliteOptionStore() = default;

std::vector<std::string> SqliteOptionStore::Lookup(const std::string& key) {
  Connection& c = connections_.Mine();
  return Rows(c.db, c.lookup.get(), key);
}

void SqliteOptionStore::Transact(const std::function<void(OptionTransaction&)>& work) {
  Connection& c = connections_.Mine();
  // IMMEDIATE: the write lock from the start, so two writers never both read
  // the same state and build on it.
  Exec(c.db, "BEGIN IMMEDIATE");
  try {
    SqliteTransaction transaction(c.db, c.lookup.get());
    work(transaction);
    Exec(c.db, "COMMIT");
  } catch (...) {
    sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// The file still holds a readable table.
void SqliteOptionStore::Ping() {
  Connection& c = connections_.Mine();
  if (sqlite3_exec(c.db, "SELECT 1 FROM CROptionCode LIMIT 1", nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw DatabaseUnavailable(std::string("cannot read the option table: ") + sqlite3_errmsg(c.db));
  }
}

std::unique_ptr<ChangeWatch> SqliteOptionStore::WatchChanges() {
  return std::make_unique<FileChangeWatch>(std::vector<std::string>{path_, path_ + "-wal"});
}

}  // namespace qor::server
