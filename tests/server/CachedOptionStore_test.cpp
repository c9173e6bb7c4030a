// The cache in front of the option table, in process: when it answers from
// memory and when it must read the table.
#include "server/store/CachedOptionStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ServerProcess.h"
#include "lib/Wait.h"
#include "server/store/SqliteOptionStore.h"

namespace {

using qor::server::CachedOptionStore;
using qor::server::ChangeWatch;
using qor::server::DatabaseUnavailable;

// The generation a test sets by hand.
struct HandGeneration {
  std::optional<uint64_t> value = 0;
};

class HandWatch : public ChangeWatch {
 public:
  explicit HandWatch(const HandGeneration& generation) : generation_(generation) {}
  std::optional<uint64_t> Generation() override { return generation_.value; }

 private:
  const HandGeneration& generation_;
};

// A table that counts its reads and answers "vN" for the Nth, fails while
// the database is away, and keeps a read waiting while it is held (a
// database slow to answer), for 20 s at most.
class CountingTable : public qor::server::OptionStore {
 public:
  explicit CountingTable(const HandGeneration& generation) : generation_(generation) {}
  std::vector<std::string> Lookup(const std::string&) override {
    const int read = ++reads;
    {
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, std::chrono::seconds(20), [this] { return !held_; });
    }
    if (away) throw DatabaseUnavailable("away");
    return {"v" + std::to_string(read)};
  }
  void Transact(const std::function<void(qor::server::OptionTransaction&)>&) override {}
  void Ping() override {}
  std::unique_ptr<ChangeWatch> WatchChanges() override { return std::make_unique<HandWatch>(generation_); }

  void Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }

  std::atomic<int> reads{0};
  std::atomic<bool> away{false};

 private:
  const HandGeneration& generation_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
};

TEST(CachedOptionStore, AnswersFromMemoryOnlyWhileTheWatchHoldsTheGenerationOfTheRead) {
  HandGeneration generation;
  auto owned = std::make_unique<CountingTable>(generation);
  CountingTable& table = *owned;
  CachedOptionStore cache(std::move(owned), std::chrono::hours(1));
  using Rows = std::vector<std::string>;

  EXPECT_EQ(cache.Lookup("PsVersion"), Rows{"v1"});
  EXPECT_EQ(cache.Lookup("PsVersion"), Rows{"v1"});
  EXPECT_EQ(table.reads, 1);
  // Each key is read once.
  EXPECT_EQ(cache.Lookup("PsVersionMust"), Rows{"v2"});
  EXPECT_EQ(table.reads, 2);

  generation.value = 2;
  EXPECT_EQ(cache.Lookup("PsVersion"), Rows{"v3"});
  EXPECT_EQ(cache.Lookup("PsVersion"), Rows{"v3"});
  EXPECT_EQ(table.reads, 3);

  // A watch that cannot tell: every lookup reads, and nothing read then is
  // kept for later.
  generation.value.reset();
  EXPECT_EQ(cache.Lookup("PsVersion"), Rows{"v4"});
  EXPECT_EQ(cache.Lookup("PsVersion"), Rows{"v5"});
  generation.value = 4;
  EXPECT_EQ(cache.Lookup("PsVersion"), Rows{"v6"});
  EXPECT_EQ(table.reads, 6);

  // The database away: the lookup fails as the table's, and the cache is
  // emptied, so the lookups after it fail too until the database is back.
  table.away = true;
  generation.value = 6;
  EXPECT_THROW(cache.Lookup("PsVersion"), DatabaseUnavailable);
  EXPECT_THROW(cache.Lookup("PsVersionMust"), DatabaseUnavailable);
  table.away = false;
  EXPECT_EQ(cache.Lookup("PsVersionMust"), Rows{"v9"});
}

// An answer is never older than the maximum age; at zero that is none.
TEST(CachedOptionStore, AMaximumAgeOfZeroReadsTheTableForEveryLookup) {
  HandGeneration generation;
  auto owned = std::make_unique<CountingTable>(generation);
  CountingTable& table = *owned;
  CachedOptionStore cache(std::move(owned), std::chrono::milliseconds(0));
  cache.Lookup("PsVersion");
  EXPECT_EQ(cache.Lookup("PsVersion"), std::vector<std::string>{"v2"});
  EXPECT_EQ(table.reads, 2);
}

// Past half its age an answer is still given from memory while the cache's
// own thread reads the table again, however slow the table is to answer,
// and the rows that read brings are given once it lands.
TEST(CachedOptionStore, PastHalfItsAgeAnAnswerIsReadAgainBehindTheLookups) {
  HandGeneration generation;
  auto owned = std::make_unique<CountingTable>(generation);
  CountingTable& table = *owned;
  const auto maxAge = std::chrono::seconds(4);
  CachedOptionStore cache(std::move(owned), maxAge);
  using Rows = std::vector<std::string>;

  EXPECT_EQ(cache.Lookup("PsVersion"), Rows{"v1"});
  const auto read = std::chrono::steady_clock::now();
  table.Hold();
  std::this_thread::sleep_until(read + maxAge / 2);
  EXPECT_EQ(cache.Lookup("PsVersion"), Rows{"v1"});
  qor::test::WaitUntil(std::chrono::seconds(10), [&] { return table.reads == 2; });
  // The read again is under way and held: lookups answer without it, and
  // ask for no other.
  EXPECT_EQ(cache.Lookup("PsVersion"), Rows{"v1"});
  EXPECT_EQ(cache.Lookup("PsVersion"), Rows{"v1"});
  EXPECT_EQ(table.reads, 2);
  EXPECT_LT(std::chrono::steady_clock::now() - read, maxAge) << "the machine was too slow for this test's times";

  table.Release();
  qor::test::WaitUntil(std::chrono::seconds(10), [&] { return cache.Lookup("PsVersion") == Rows{"v2"}; });
  EXPECT_EQ(cache.Lookup("PsVersion"), Rows{"v2"});
  EXPECT_EQ(table.reads, 2);
}

// SQLite's own watch: a write through another connection (as another
// process's `set`) is answered as soon as the watch's thread has taken it in,
// however long the cache would otherwise keep the value.
TEST(CachedOptionStore, OnSqliteAWriteThroughAnotherConnectionIsAnsweredOnceTheWatchTakesItIn) {
  qor::test::ScratchDir dir;
  const std::string db = dir.Path() + "/options.db";
  CachedOptionStore cache(std::make_unique<qor::server::SqliteOptionStore>(db), std::chrono::hours(1));
  qor::server::SqliteOptionStore writer(db);
  for (const char* value : {"1.0", "1.1", "", "1.2 版"}) {
    writer.Set({{"PsVersion", value}});
    qor::test::WaitUntil(std::chrono::seconds(10),
                         [&] { return cache.Lookup("PsVersion") == std::vector<std::string>{value}; });
    EXPECT_EQ(cache.Lookup("PsVersion"), std::vector<std::string>{value});
  }
}

}  // namespace
