/*
 * Writes a batch of key-value pairs as one transaction and picks the backend from the database
 * name's prefix.
 */
#include "server/store/OptionStore.h"

#include "server/store/PostgresOptionStore.h"
#include "server/store/SqliteOptionStore.h"

namespace qor::server {

void OptionStore::Set(const KeyValues& values) {
  Transact([&values](OptionTransaction& transaction) {
    // A key given twice keeps only its last value, since each Replace deletes that key's rows
    // first.
    for (const auto& [key, value] : values) transaction.Replace(key, {value});
  });
}

std::unique_ptr<OptionStore> OpenOptionStore(const std::string& db, const std::string& password) {
  if (PostgresOptionStore::IsAddress(db)) return std::make_unique<PostgresOptionStore>(db, password);
  return std::make_unique<SqliteOptionStore>(db);
}

}  // namespace qor::server
