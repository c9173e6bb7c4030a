// publish, releases, timestamp and rollback as an operator runs them, on a
// SQLite file and on a PostgreSQL server of the test's own: the history, the
// serials (never shared between publishers running at once), the two keys'
// signatures, and what a refused command leaves (nothing). Whoever can only
// write the database, or holds only the online timestamp key, gets nothing
// countersigned that the offline release key did not sign.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OpensslVerify.h"
#include "PostgresServer.h"
#include "ServerProcess.h"
#include "TestKeys.h"
#include "core/Base64.h"
#include "core/ReleaseSignature.h"
#include "core/ReleaseTerms.h"
#include "fixtures/ZipFixture.h"
#include "server/release/ReleaseKey.h"
#include "server/release/Releases.h"
#include "server/store/OptionStore.h"

namespace {

using qor::test::CommandResult;
using qor::test::PostgresServer;
using qor::zipfixture::ClientPackage;

enum class Database { kSqlite, kPostgres };

class ReleaseCommands : public testing::TestWithParam<Database> {
 protected:
  void SetUp() override {
    if (GetParam() == Database::kPostgres) {
      postgres_ = std::make_unique<PostgresServer>();
      db_ = postgres_->Address();
      // The commands take the database password from PGPASSWORD.
      setenv("PGPASSWORD", PostgresServer::kPassword, 1);
    }
    keys_ = std::make_unique<qor::test::PublisherKeys>(dir_.Path());
  }
  void TearDown() override { unsetenv("PGPASSWORD"); }

  CommandResult Command(std::vector<std::string> args) const {
    args.insert(args.end(), {"--db", db_});
    return qor::test::RunSettingsCommand(args);
  }
  // The database as the commands left it, read directly: a process per key
  // would take most of a test's time.
  qor::server::OptionStore& Store() {
    if (!store_) {
      store_ = qor::server::OpenOptionStore(db_, GetParam() == Database::kPostgres ? PostgresServer::kPassword : "");
    }
    return *store_;
  }
  std::string Get(const std::string& key) {
    const auto rows = Store().Lookup(key);
    return rows.empty() ? "<none>" : rows.front();
  }
  // Publishes a package whose bytes the note makes its own, signed.
  CommandResult Publish(const std::string& version, const std::string& note,
                        const std::vector<std::string>& extra = {}) const {
    const std::string zip = dir_.Path() + "/" + note + ".zip";
    qor::test::WriteText(zip, ClientPackage({}, note));
    std::vector<std::string> args{"publish",   zip,     "--url",           "https://dl.example/" + note + ".zip",
                                  "--version", version, "--timestamp-key", keys_->timestamp};
    const auto signing = keys_->ReleaseArgs();
    args.insert(args.end(), signing.begin(), signing.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return Command(args);
  }
  // timestamp or rollback with the timestamp key and the release public key.
  CommandResult Online(std::vector<std::string> args) const {
    const auto keys = keys_->TimestampArgs();
    args.insert(args.end(), keys.begin(), keys.end());
    return Command(args);
  }
  // The releases listing: one vector of fields per line, the header first.
  std::vector<std::vector<std::string>> Releases() const {
    const auto listed = Command({"releases"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(listed.out);
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
      lines.push_back(fields);
    }
    return lines;
  }
  // The options an installer reads, as stored now.
  qor::release::Release Stored() {
    return {Get("PsVersion"),       Get("PsVersionNewURL"), Get("PsVersionMust"),
            Get("PsVersionSHA256"), Get("PsVersionSize"),   Get("PsVersionSerial")};
  }
  // Whether PsVersionSignature is the release key's signature of what is
  // stored, and PsVersionTimestamp the timestamp key's countersignature of
  // that statement with PsVersionExpires: what an installer checks.
  bool SignaturesVerify() {
    const auto statement = qor::release::Statement(Stored());
    if (!statement) return false;
    const auto timestamp =
        qor::release::TimestampStatement(qor::server::Sha256Hex(*statement), Get("PsVersionExpires"));
    const auto signature = qor::Base64Decode(Get("PsVersionSignature"));
    const auto countersignature = qor::Base64Decode(Get("PsVersionTimestamp"));
    return timestamp && signature && countersignature &&
           qor::test::OpensslVerifies(keys_->release + ".pub", *statement, *signature, dir_.Path()) &&
           qor::test::OpensslVerifies(keys_->timestamp + ".pub", *timestamp, *countersignature, dir_.Path());
  }
  // Every key a release command writes, as stored now.
  std::vector<std::vector<std::string>> Everything() {
    std::vector<std::vector<std::string>> values;
    for (const char* key :
         {"PsVersion", "PsVersionNewURL", "PsVersionMust", "PsVersionSHA256", "PsVersionSize", "PsVersionSerial",
          "PsVersionSignature", "PsVersionExpires", "PsVersionTimestamp", "PsReleaseHistory"}) {
      values.push_back(Store().Lookup(key));
    }
    return values;
  }
  // A database writer's doing: `qor-settings set` of the key.
  void Set(const std::string& key, const std::string& value) const {
    ASSERT_EQ(Command({"set", key, value}).status, 0) << key;
  }

  qor::test::ScratchDir dir_;
  std::unique_ptr<PostgresServer> postgres_;
  std::unique_ptr<qor::server::OptionStore> store_;
  std::string db_ = dir_.Path() + "/o.db";
  std::unique_ptr<qor::test::PublisherKeys> keys_;
};

std::int64_t Seconds(const std::string& utc) { return qor::release::ParseUtcTime(utc).value_or(-1); }

TEST_P(ReleaseCommands, HistoryTimestampAndRollbackKeepTheSerialsInOrder) {
  const auto first = Publish("1.0", "first");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("serial 1,"), std::string::npos) << first.out;
  const std::string firstDigest = Get("PsVersionSHA256");
  const std::string firstSignature = Get("PsVersionSignature");
  const auto second = Publish("2.0", "second", {"--valid-hours", "7"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("serial 2,"), std::string::npos) << second.out;
  EXPECT_EQ(Get("PsVersionSerial"), "2");
  EXPECT_TRUE(SignaturesVerify());
  EXPECT_LE(Seconds(Get("PsVersionExpires")) - 7 * 3600, std::time(nullptr));

  auto lines = Releases();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"serial", "version", "size", "sha256", "url", "published", "signed"}));
  ASSERT_EQ(lines[1].size(), 7u);
  EXPECT_EQ(lines[1][0], "1");
  EXPECT_EQ(lines[1][1], "1.0");
  EXPECT_EQ(lines[1][2], std::to_string(ClientPackage({}, "first").size()));
  EXPECT_EQ(lines[1][3], firstDigest);
  EXPECT_EQ(lines[1][4], "https://dl.example/first.zip");
  EXPECT_GT(Seconds(lines[1][5]), 0);
  EXPECT_EQ(lines[1][6], "yes");
  ASSERT_EQ(lines[2].size(), 7u);
  EXPECT_EQ(lines[2][0], "2");

  // timestamp: the same release, a new expiry, countersigned; no new serial
  // and no release key needed.
  const qor::release::Release before = Stored();
  const std::string signatureBefore = Get("PsVersionSignature");
  const auto timestamped = Online({"timestamp", "--valid-hours", "2"});
  ASSERT_EQ(timestamped.status, 0) << timestamped.err;
  EXPECT_NE(timestamped.out.find("timestamped serial 2 (2.0) until " + Get("PsVersionExpires")), std::string::npos)
      << timestamped.out;
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(Get("PsVersionSignature"), signatureBefore);
  const std::int64_t expires = Seconds(Get("PsVersionExpires"));
  EXPECT_GE(expires, std::time(nullptr) + 2 * 3600 - 60);
  EXPECT_LE(expires, std::time(nullptr) + 2 * 3600);
  EXPECT_TRUE(SignaturesVerify());
  EXPECT_EQ(Releases().size(), 3u) << "no new serial";

  // rollback: serial 1's signed release is current again, as signed.
  const auto rolledBack = Online({"rollback", "--to", "1"});
  ASSERT_EQ(rolledBack.status, 0) << rolledBack.err;
  EXPECT_NE(rolledBack.out.find("the current release is serial 1 (1.0) again"), std::string::npos) << rolledBack.out;
  EXPECT_EQ(Get("PsVersionSerial"), "1");
  EXPECT_EQ(Get("PsVersion"), "1.0");
  EXPECT_EQ(Get("PsVersionSHA256"), firstDigest);
  EXPECT_EQ(Get("PsVersionNewURL"), "https://dl.example/first.zip");
  EXPECT_EQ(Get("PsVersionSignature"), firstSignature);
  EXPECT_TRUE(SignaturesVerify());
  EXPECT_EQ(Releases().size(), 3u);

  // The next publication goes on from the history's highest.
  const auto third = Publish("3.0", "third");
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(Get("PsVersionSerial"), "3");
  EXPECT_TRUE(SignaturesVerify());
}

TEST_P(ReleaseCommands, RefusedCommandsSayWhyAndChangeNothing) {
  ASSERT_EQ(Publish("1.0", "first").status, 0);
  ASSERT_EQ(Publish("2.0", "second").status, 0);
  const auto before = Everything();
  const std::string releasePublic = keys_->release + ".pub";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"timestamp"}, 2, "timestamp needs --key TIMESTAMP_KEY"},
      {{"timestamp", "--key", keys_->timestamp}, 2, "timestamp needs --release-public-key RELEASE_KEY.pub"},
      {{"timestamp", "--key", keys_->timestamp, "--release-public-key", releasePublic, "--valid-hours", "0"},
       2,
       "--valid-hours must be a number of hours from 1 to 168"},
      {{"timestamp", "--key", keys_->timestamp, "--release-public-key", keys_->timestamp},
       1,
       "is not an ECDSA P-256 public key"},
      // The release key is encrypted and stays offline: it is no timestamp key.
      {{"timestamp", "--key", keys_->release, "--release-public-key", releasePublic},
       1,
       "is encrypted: a timestamp key is kept in clear"},
      {{"timestamp", "--key", keys_->timestamp, "--release-public-key", releasePublic, "--passphrase-file",
        keys_->passphrase},
       2,
       "unexpected --passphrase-file"},
      {{"rollback", "--to", "1"}, 2, "rollback needs --key TIMESTAMP_KEY"},
      {{"rollback", "--to", "1", "--key", keys_->timestamp}, 2, "rollback needs --release-public-key"},
      {{"rollback", "--to", "9", "--key", keys_->timestamp, "--release-public-key", releasePublic},
       2,
       "no release was published under serial 9"},
      {{"rollback", "--to", "one", "--key", keys_->timestamp}, 2, "--to must be a serial"},
      {{"rollback", "--key", keys_->timestamp}, 2, "--to must be a serial"},
      {{"releases", "extra"}, 2, "releases takes no extra"},
      {{"resign", "--key", keys_->timestamp}, 2, "usage:"},
  };
  for (const auto& c : cases) {
    const auto result = Command(c.args);
    EXPECT_EQ(result.status, c.status) << c.message << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(Everything(), before) << c.message;
  }
}

// What a database writer can do (the serving process's own login can): set
// any option and any history row, and sign with any key but the publisher's.
// Neither `timestamp` nor `rollback` countersigns any of it; the timestamp
// key's own signature is no release signature either.
TEST_P(ReleaseCommands, NothingTheReleaseKeyDidNotSignIsCountersigned) {
  ASSERT_EQ(Publish("1.0", "first").status, 0);
  const std::string evilUrl = "http://evil.example/QorSetup.zip";
  const std::string evilDigest(64, 'e');
  const std::string signedSerial = Get("PsVersionSerial");
  const std::string signedSize = Get("PsVersionSize");
  // A statement of the writer's values, and its signature by a key of the
  // writer's own and by the online timestamp key.
  const qor::release::Release evil{"1.0", evilUrl, "1", evilDigest, signedSize, signedSerial};
  const std::string evilStatement = *qor::release::Statement(evil);
  std::filesystem::create_directory(dir_.Path() + "/writer");
  const qor::test::PublisherKeys writer(dir_.Path() + "/writer");
  const auto signWith = [&](const std::string& key) {
    return qor::server::SigningKey(key, [](const std::string&) { return std::string("correct horse battery"); })
        .Sign(evilStatement);
  };
  const std::string evilRow = R"({"serial":)" + signedSerial + R"(,"version":"1.0","url":")" + evilUrl +
                              R"(","must":"1","sha256":")" + evilDigest + R"(","size":)" + signedSize +
                              R"(,"published":"2026-01-01T00:00:00Z","signature":")";
  struct Case {
    const char* name;
    std::string signature;
  };
  const Case cases[] = {
      {"the old signature kept", Get("PsVersionSignature")},
      {"the writer's own key", signWith(writer.release)},
      {"the online timestamp key", signWith(keys_->timestamp)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Set("PsVersionNewURL", evilUrl);
    Set("PsVersionSHA256", evilDigest);
    Set("PsVersionSignature", c.signature);
    Set(qor::server::kReleaseHistoryKey, evilRow + c.signature + R"("})");
    const auto changed = Everything();
    const auto timestamped = Online({"timestamp"});
    EXPECT_EQ(timestamped.status, 1);
    EXPECT_NE(timestamped.err.find("is not signed by the release key"), std::string::npos) << timestamped.err;
    const auto rolledBack = Online({"rollback", "--to", signedSerial});
    EXPECT_EQ(rolledBack.status, 1);
    EXPECT_NE(rolledBack.err.find("is not signed by the release key"), std::string::npos) << rolledBack.err;
    EXPECT_EQ(Everything(), changed);
    EXPECT_FALSE(SignaturesVerify());
  }
}

TEST_P(ReleaseCommands, SerialsComeFromTheHistoryAndNeverRunOut) {
  // Nothing published: nothing to countersign.
  const auto nothing = Online({"timestamp"});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.err.find("publish one first"), std::string::npos) << nothing.err;

  ASSERT_EQ(Publish("1.0", "first").status, 0);
  // A current serial the history does not have: the database was written
  // beside publish, and publish signs nothing on its word.
  Set("PsVersionSerial", "9223372036854775806");
  auto before = Everything();
  auto refused = Publish("2.0", "second");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("PsVersionSerial holds \"9223372036854775806\", a serial PsReleaseHistory does not have"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(Everything(), before);

  // A history whose highest serial leaves no room: refused, not signed.
  const std::string last = std::to_string(qor::server::kLastSerial);
  Set(qor::server::kReleaseHistoryKey,
      R"({"serial":)" + last + R"(,"version":"1.0","url":"https://dl.example/x.zip","must":"1","sha256":")" +
          std::string(64, 'a') + R"(","size":1,"published":"2026-01-01T00:00:00Z"})");
  Set("PsVersionSerial", last);
  before = Everything();
  refused = Publish("2.0", "second");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("the highest serial published is " + last), std::string::npos) << refused.err;
  EXPECT_EQ(Everything(), before);
  // One below the limit is the last serial signed.
  const std::string belowLast = std::to_string(qor::server::kLastSerial - 1);
  Set(qor::server::kReleaseHistoryKey,
      R"({"serial":)" + belowLast + R"(,"version":"1.0","url":"https://dl.example/x.zip","must":"1","sha256":")" +
          std::string(64, 'a') + R"(","size":1,"published":"2026-01-01T00:00:00Z"})");
  Set("PsVersionSerial", belowLast);
  const auto lastOne = Publish("2.0", "second");
  ASSERT_EQ(lastOne.status, 0) << lastOne.err;
  EXPECT_EQ(Get("PsVersionSerial"), last);
  EXPECT_TRUE(SignaturesVerify());
}

TEST_P(ReleaseCommands, PublishersRunningAtOnceNeverShareASerial) {
  constexpr int kPublishers = 6;
  std::vector<CommandResult> results(kPublishers);
  std::vector<std::thread> publishers;
  for (int i = 0; i < kPublishers; ++i) {
    publishers.emplace_back(
        [this, i, &results] { results[i] = Publish("1." + std::to_string(i), "p" + std::to_string(i)); });
  }
  for (auto& publisher : publishers) publisher.join();
  for (const auto& result : results) ASSERT_EQ(result.status, 0) << result.err;

  const auto lines = Releases();
  ASSERT_EQ(lines.size(), kPublishers + 1u);
  std::set<std::string> serials, versions;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    serials.insert(lines[i][0]);
    versions.insert(lines[i][1]);
    EXPECT_EQ(lines[i][0], std::to_string(i)) << "the history in the order of the serials";
  }
  EXPECT_EQ(serials.size(), static_cast<std::size_t>(kPublishers));
  EXPECT_EQ(versions.size(), static_cast<std::size_t>(kPublishers));
  // The last one to commit is the current release, signed as such.
  EXPECT_EQ(Get("PsVersionSerial"), std::to_string(kPublishers));
  EXPECT_EQ(Get("PsVersion"), lines.back()[1]);
  EXPECT_TRUE(SignaturesVerify());
}

INSTANTIATE_TEST_SUITE_P(Databases, ReleaseCommands, testing::Values(Database::kSqlite, Database::kPostgres),
                         [](const testing::TestParamInfo<Database>& info) {
                           return std::string(info.param == Database::kSqlite ? "Sqlite" : "Postgres");
                         });

}  // namespace
