#include "server/store/CachedOptionStore.h"

#include <mutex>

namespace qor::server {
namespace {

// Lookups reach the store only for readable keys, a handful; the bound is
// there should a configuration ever name many.
constexpr size_t kMostEntries = 1024;

}  // namespace

CachedOptionStore::CachedOptionStore(std::unique_ptr<OptionStore> table, std::chrono::milliseconds maxAge)
    : table_(std::move(table)), watch_(table_->WatchChanges()), maxAge_(maxAge) {}

std::vector<std::string> CachedOptionStore::Lookup(const std::string& key) {
  // The generation before the read: a change during the read moves it, and
  // what the read brought is then never given from the cache.
  const std::optional<uint64_t> generation = watch_->Generation();
  const auto now = Clock::now();
  if (generation) {
    std::shared_lock lock(mutex_);
    const auto found = entries_.find(key);
    if (found != entries_.end() && found->second.generation == *generation && now - found->second.read < maxAge_) {
      return found->second.values;
    }
  }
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
    if (entries_.size() < kMostEntries || entries_.count(key) != 0) entries_[key] = Entry{values, *generation, now};
  }
  return values;
}

void CachedOptionStore::Transact(const std::function<void(OptionTransaction&)>& work) { table_->Transact(work); }

void CachedOptionStore::Ping() { table_->Ping(); }

std::unique_ptr<ChangeWatch> CachedOptionStore::WatchChanges() { return table_->WatchChanges(); }

}  // namespace qor::server
