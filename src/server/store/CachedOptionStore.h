#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <thread>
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
// within maxAge. An answer past half its age is read again by a thread of the
// cache's own while lookups go on answering from memory, so a request waits
// on the database only when that read has not landed within the other half.
// A lookup that finds the database away empties the cache, so an outage
// answers as the table does. Transact and Ping always reach the table.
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
    // When the read that brought the values began.
    Clock::time_point read;
    // Whether the refresher has been asked to read it again.
    std::atomic<bool> due{false};
  };

  // Reads `key` from the table and keeps the rows under `generation` (taken
  // before the read began at `began`), unless a read begun later is kept.
  std::vector<std::string> Read(const std::string& key, std::optional<uint64_t> generation, Clock::time_point began);
  // The refresher: reads again each key lookups found past half its age.
  void Refresh(std::stop_token stop);

  std::unique_ptr<OptionStore> table_;
  std::unique_ptr<ChangeWatch> watch_;
  const std::chrono::milliseconds maxAge_;
  std::shared_mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::mutex dueMutex_;
  std::condition_variable_any dueChanged_;
  std::set<std::string> dueKeys_;
  // Last: it stops, and its read ends, before the members it uses go.
  std::jthread refresher_;
};

}  // namespace qor::server
