// Instances over one PostgreSQL answer from memory, and see the changes the
// commands make through the notification each write sends; a change made
// without one is seen within the cache's maximum age.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "PostgresServer.h"
#include "RawConnection.h"
#include "ServerProcess.h"
#include "core/SettingsWire.h"
#include "lib/Wait.h"

namespace {

using qor::test::PostgresServer;
using qor::test::ServerProcess;

constexpr char kPassword[] = "s3cret-cache-3";

// The first row of a lookup, or the status when it is not 200.
std::string FirstRow(int port, const std::string& key) {
  const auto answer = qor::test::Exchange(port, qor::test::LookupRequest(port, key, kPassword));
  if (!answer) return "<no answer>";
  if (answer->status != 200) return std::to_string(answer->status);
  const auto rows = qor::wire::DecodeRows(answer->body, nullptr);
  return rows && !rows->empty() ? rows->front() : "<no rows>";
}

// Asks again until the answer is `expected`, for 15 s at most.
bool AnswersWithin(int port, const std::string& key, const std::string& expected) {
  return qor::test::WaitUntil(std::chrono::seconds(15), [&] { return FirstRow(port, key) == expected; });
}

class PostgresCache : public testing::Test {
 protected:
  std::unique_ptr<ServerProcess> Instance(const std::string& name, int cacheMaxAge) {
    const std::string config = dir_.Path() + "/" + name + ".conf";
    qor::test::WritePrivateText(config, std::string("password = ") + kPassword +
                                            "\ndb_password = " + PostgresServer::kPassword +
                                            "\ncache_max_age = " + std::to_string(cacheMaxAge) + "\n");
    return std::make_unique<ServerProcess>(postgres_.Address(), config, dir_.Path() + "/" + name);
  }

  qor::test::CommandResult Command(std::vector<std::string> args) {
    args.insert(args.end(), {"--db", postgres_.Address()});
    setenv("PGPASSWORD", PostgresServer::kPassword, 1);
    auto result = qor::test::RunSettingsCommand(args);
    unsetenv("PGPASSWORD");
    return result;
  }

  // A write by hand, as an operator's SQL would make it: no notification.
  void WriteWithoutNotification(const std::string& key, const std::string& value) {
    const std::string password = PostgresServer::kPassword;
    const std::unique_ptr<PGconn, decltype(&PQfinish)> db(
        PQconnectdb((postgres_.Address() + "?password=" + password).c_str()), PQfinish);
    ASSERT_EQ(PQstatus(db.get()), CONNECTION_OK) << PQerrorMessage(db.get());
    const char* params[] = {value.c_str(), key.c_str()};
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(db.get(), "UPDATE CROptionCode SET DataValue = $1 WHERE CodeType = $2", 2, nullptr, params,
                     nullptr, nullptr, 0),
        PQclear);
    ASSERT_EQ(PQresultStatus(result.get()), PGRES_COMMAND_OK) << PQerrorMessage(db.get());
    ASSERT_STREQ(PQcmdTuples(result.get()), "1");
  }

  qor::test::ScratchDir dir_;
  PostgresServer postgres_;
};

// The instance's cache would keep a value an hour: only the notification
// can bring the new one.
TEST_F(PostgresCache, ASetOrPublishByAnotherProcessIsSeenThroughItsNotification) {
  ASSERT_EQ(Command({"set", "PsVersion", "1.0"}).status, 0);
  const auto instance = Instance("hour", 3600);
  ASSERT_EQ(FirstRow(instance->Port(), "PsVersion"), "1.0");
  ASSERT_EQ(FirstRow(instance->Port(), "PsVersionMust"), "<no rows>");

  ASSERT_EQ(Command({"set", "PsVersion", "1.1"}).status, 0);
  EXPECT_TRUE(AnswersWithin(instance->Port(), "PsVersion", "1.1"));

  ASSERT_EQ(Command({"set", "PsVersionMust", "1"}).status, 0);
  EXPECT_TRUE(AnswersWithin(instance->Port(), "PsVersionMust", "1"));

  // Across a restart of the database the instance answers 503 while it is
  // away, and listens again once it is back.
  postgres_.Stop();
  EXPECT_EQ(FirstRow(instance->Port(), "PsVersion"), "503");
  postgres_.Start();
  EXPECT_TRUE(AnswersWithin(instance->Port(), "PsVersion", "1.1"));
  // Until the listener is back (it tries again each second) lookups read the
  // table; from then on the change below can only come by its notification.
  ASSERT_TRUE(instance->WaitForLog("change notifications from the database are back")) << instance->Errors();
  ASSERT_EQ(FirstRow(instance->Port(), "PsVersion"), "1.1");
  ASSERT_EQ(Command({"set", "PsVersion", "1.2"}).status, 0);
  EXPECT_TRUE(AnswersWithin(instance->Port(), "PsVersion", "1.2"));
  EXPECT_EQ(instance->Stop(), 0);
}

TEST_F(PostgresCache, AChangeWithoutANotificationIsSeenWithinTheMaximumAge) {
  ASSERT_EQ(Command({"set", "PsVersion", "2.0"}).status, 0);
  const auto second = Instance("second", 1);
  const auto hour = Instance("hour", 3600);
  ASSERT_EQ(FirstRow(second->Port(), "PsVersion"), "2.0");
  ASSERT_EQ(FirstRow(hour->Port(), "PsVersion"), "2.0");

  WriteWithoutNotification("PsVersion", "2.1");
  EXPECT_TRUE(AnswersWithin(second->Port(), "PsVersion", "2.1"));
  // The other instance still answers from memory: nothing told it.
  EXPECT_EQ(FirstRow(hour->Port(), "PsVersion"), "2.0");
}

}  // namespace
