// The option table on either backend, in process: the same answers from a
// SQLite file and from PostgreSQL, and writers that never leave a key with
// two rows.
#include "server/store/OptionStore.h"

#include <gtest/gtest.h>

#include <thread>

#include "PostgresServer.h"

namespace {

using qor::server::OpenOptionStore;

TEST(OptionStores, BothBackendsAnswerAlikeAndConcurrentWritersLeaveOneRowPerKey) {
  qor::test::PostgresServer postgres;
  qor::test::ScratchDir dir;
  const std::pair<std::string, std::string> backends[] = {
      {"SQLite", dir.Path() + "/options.db"},
      {"PostgreSQL", postgres.Address()},
  };
  const qor::server::KeyValues stored = {
      {"PsVersion", "2.4.0"}, {"it's", "quoted 版本"}, {"empty", ""}, {"long", std::string(5000, 'L')}};
  for (const auto& [name, db] : backends) {
    SCOPED_TRACE(name);
    const auto store = OpenOptionStore(db, qor::test::PostgresServer::kPassword);
    store->Set(stored);
    store->Set({{"PsVersion", "2.4.1"}});
    EXPECT_NO_THROW(store->Ping());
    EXPECT_EQ(store->Lookup("PsVersion"), std::vector<std::string>{"2.4.1"});
    for (const auto& [key, value] : stored) {
      if (key != "PsVersion") {
        EXPECT_EQ(store->Lookup(key), std::vector<std::string>{value}) << key;
      }
    }
    EXPECT_TRUE(store->Lookup("absent").empty());
    EXPECT_TRUE(store->Lookup("psversion").empty());  // keys are compared exactly

    // Each thread writes through its own connection, as the operators'
    // commands on several machines would.
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
      writers.emplace_back([&store, t] {
        for (int i = 0; i < 25; ++i) store->Set({{"race", std::to_string(t * 100 + i)}, {"race2", "x"}});
      });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(store->Lookup("race").size(), 1u);
    EXPECT_EQ(store->Lookup("race2"), std::vector<std::string>{"x"});
  }
}

}  // namespace
