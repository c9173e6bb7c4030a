#include "server/store/CachedOptionStore.h"

namespace qor::server {
namespace {

// Lookups reach the store only for readable keys, a handful; the bound is
// there should a configuration ever name many.
constexpr size_t kMostEntries = 1024;

}  // namespace

CachedOptionStore::CachedOptionStore(std::unique_ptr<OptionStore> table, std::chrono::milliseconds maxAge)
    : table_(std::move(table)),
      watch_(table_->WatchChanges()),
      maxAge_(maxAge),
      refresher_([this](std::stop_token stop) { Refresh(stop); }) {}

std::vector<std::string> CachedOptionStore::Lookup(const std::string& key) {
  // The generation before the read: a change during the read moves it, and
  // what the read brought is then never given from the cache.
  const std::optional<uint64_t> generation = watch_->Generation();
  const auto now = Clock::now();
  if (generation) {
    std::optional<std::vector<std::string>> cached;
    bool refresh = false;
    {
      std::shared_lock lock(mutex_);
      const auto found = entries_.find(key);
      if (found != entries_.end() && found->second.generation == *generation && now - found->second.read < maxAge_) {
        Entry& entry = found->second;
        cached = entry.values;
        refresh = now - entry.read >= maxAge_ / 2 && !entry.due.load() && !entry.due.exchange(true);
      }
    }
    if (refresh) {
      std::lock_guard lock(dueMutex_);
      dueKeys_.insert(key);
      dueChanged_.notify_one();
    }
    if (cached) return std::move(*cached);
  }
  return Read(key, generation, now);
}

std::vector<std::string> CachedOptionStore::Read(const std::string& key, std::optional<uint64_t> generation,
                                                 Clock::time_point began) {
  std::vector<std::string> values;
  try {
    values = table_->Lookup(key);
  } catch (const DatabaseUnavailable&) {
    std::unique_lock lock(mutex_);
    entries_.clear();
    throw;
  }
  if (generation) {
    std::unique_lock lock(mutex_);
    if (entries_.size() >= kMostEntries && entries_.count(key) == 0) return values;
    Entry& entry = entries_[key];
    // Generations only grow, so the read begun later is the one to keep.
    if (entry.read <= began) {
      entry.values = values;
      entry.generation = *generation;
      entry.read = began;
      entry.due = false;
    }
  }
  return values;
}

void CachedOptionStore::Refresh(std::stop_token stop) {
  for (;;) {
    std::string key;
    {
      std::unique_lock lock(dueMutex_);
      if (!dueChanged_.wait(lock, stop, [this] { return !dueKeys_.empty(); })) return;
      key = std::move(dueKeys_.extract(dueKeys_.begin()).value());
    }
    try {
      Read(key, watch_->Generation(), Clock::now());
    } catch (const std::exception&) {
      // Nothing is lost: the entry stays due, so once it is maxAge old the
      // next lookup reads the table itself and answers with what it finds
      // there, the failure included.
    }
  }
}

void CachedOptionStore::Transact(const std::function<void(OptionTransaction&)>& work) { table_->Transact(work); }

void CachedOptionStore::Ping() { table_->Ping(); }

std::unique_ptr<ChangeWatch> CachedOptionStore::WatchChanges() { return table_->WatchChanges(); }

}  // namespace qor::server
