#pragma once

#include <chrono>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/store/OptionStore.h"

namespace qor::server {

// The rows of the keys lookups ask for, kept in memory in front of the
// table, so that a lookup costs no database round trip for values that change
// a few times a year. A cached answer is given only while the table's
// ChangeWatch holds the generation it was read under, and never once it is
// `maxAge` old: a change the watch reports is seen by the next lookup, and
// one it cannot see (a notification lost, a writer it does not know of)
// within maxAge. A lookup that finds the database away empties the cache,
// so an outage answers as the table does. Transact and Ping always reach the
// table.
class CachedOptionStore : public OptionStore {
 public:
  CachedOptionStore(std::unique_ptr<OptionStore> table, std::chrono::milliseconds maxAge);

  std::vector<std::string> Lookup(const std::string& key) override;
  void Transact(const std::function<void(OptionTransaction&)>& work) override;
  void Ping() override;
  std::unique_ptr<ChangeWatch> WatchChanges() override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    std::vector<std::string> values;
    uint64_t generation = 0;
    Clock::time_point read;
  };

  std::unique_ptr<OptionStore> table_;
  std::unique_ptr<ChangeWatch> watch_;
  const std::chrono::milliseconds maxAge_;
  std::shared_mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace qor::server
