// publish, releases, resign and rollback as an operator runs them, on a
// SQLite file and on a PostgreSQL server of the test's own: the history, the
// serials (never shared between publishers running at once), the signatures
// and what a refused command leaves (nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OpensslVerify.h"
#include "PostgresServer.h"
#include "ServerProcess.h"
#include "core/Base64.h"
#include "core/ReleaseSignature.h"
#include "core/ReleaseTerms.h"
#include "fixtures/ZipFixture.h"
#include "server/OptionStore.h"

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
    ASSERT_EQ(qor::test::RunSettingsCommand({"keygen", key_}).status, 0);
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
    std::vector<std::string> args{"publish",   zip,     "--url", "https://dl.example/" + note + ".zip",
                                  "--version", version, "--key", key_};
    args.insert(args.end(), extra.begin(), extra.end());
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
    return {Get("PsVersion"),     Get("PsVersionNewURL"), Get("PsVersionMust"),   Get("PsVersionSHA256"),
            Get("PsVersionSize"), Get("PsVersionSerial"), Get("PsVersionExpires")};
  }
  // Whether PsVersionSignature is the release key's signature of what is stored.
  bool SignatureVerifies() {
    const auto statement = qor::release::Statement(Stored());
    const auto signature = qor::Base64Decode(Get("PsVersionSignature"));
    return statement && signature && qor::test::OpensslVerifies(key_ + ".pub", *statement, *signature, dir_.Path());
  }
  // Every key a release command writes, as stored now.
  std::vector<std::vector<std::string>> Everything() {
    std::vector<std::vector<std::string>> values;
    for (const char* key : {"PsVersion", "PsVersionNewURL", "PsVersionMust", "PsVersionSHA256", "PsVersionSize",
                            "PsVersionSerial", "PsVersionExpires", "PsVersionSignature", "PsReleaseHistory"}) {
      values.push_back(Store().Lookup(key));
    }
    return values;
  }

  qor::test::ScratchDir dir_;
  std::unique_ptr<PostgresServer> postgres_;
  std::unique_ptr<qor::server::OptionStore> store_;
  std::string db_ = dir_.Path() + "/o.db";
  std::string key_ = dir_.Path() + "/release.key";
};

std::int64_t Seconds(const std::string& utc) { return qor::release::ParseUtcTime(utc).value_or(-1); }

TEST_P(ReleaseCommands, HistoryResignAndRollbackKeepTheSerialsInOrder) {
  ASSERT_EQ(Publish("1.0", "first").status, 0);
  const std::string firstDigest = Get("PsVersionSHA256");
  const auto second = Publish("2.0", "second", {"--valid-days", "7"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("serial 2"), std::string::npos) << second.out;
  EXPECT_EQ(Get("PsVersionSerial"), "2");
  EXPECT_TRUE(SignatureVerifies());

  auto lines = Releases();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (std::vector<std::string>{"serial", "version", "size", "sha256", "url", "published", "expires"}));
  ASSERT_EQ(lines[1].size(), 7u);
  EXPECT_EQ(lines[1][0], "1");
  EXPECT_EQ(lines[1][1], "1.0");
  EXPECT_EQ(lines[1][2], std::to_string(ClientPackage({}, "first").size()));
  EXPECT_EQ(lines[1][3], firstDigest);
  EXPECT_EQ(lines[1][4], "https://dl.example/first.zip");
  EXPECT_EQ(Seconds(lines[1][6]) - Seconds(lines[1][5]), 30 * 86400) << "30 days by default";
  ASSERT_EQ(lines[2].size(), 7u);
  EXPECT_EQ(lines[2][0], "2");
  EXPECT_EQ(Seconds(lines[2][6]) - Seconds(lines[2][5]), 7 * 86400);
  EXPECT_EQ(lines[2][6], Get("PsVersionExpires"));

  // resign: the same serial and package, a new expiry, a signature of it.
  const qor::release::Release before = Stored();
  const auto resigned = Command({"resign", "--key", key_, "--valid-days", "90"});
  ASSERT_EQ(resigned.status, 0) << resigned.err;
  const qor::release::Release after = Stored();
  EXPECT_EQ(after.serial, "2");
  EXPECT_EQ(after.sha256, before.sha256);
  EXPECT_EQ(after.url, before.url);
  EXPECT_EQ(after.size, before.size);
  EXPECT_GT(Seconds(after.expires), Seconds(before.expires));
  EXPECT_LE(Seconds(after.expires) - 90 * 86400, std::time(nullptr));
  EXPECT_TRUE(SignatureVerifies());
  lines = Releases();
  ASSERT_EQ(lines.size(), 3u) << "no new serial";
  EXPECT_EQ(lines[2][6], after.expires);

  // rollback: serial 1's package under serial 3.
  const auto rolledBack = Command({"rollback", "--to", "1", "--key", key_});
  ASSERT_EQ(rolledBack.status, 0) << rolledBack.err;
  EXPECT_EQ(Get("PsVersionSerial"), "3");
  EXPECT_EQ(Get("PsVersion"), "1.0");
  EXPECT_EQ(Get("PsVersionSHA256"), firstDigest);
  EXPECT_EQ(Get("PsVersionNewURL"), "https://dl.example/first.zip");
  EXPECT_TRUE(SignatureVerifies());
  lines = Releases();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3][0], "3");
  EXPECT_EQ(std::vector<std::string>(lines[3].begin() + 1, lines[3].begin() + 5),
            std::vector<std::string>(lines[1].begin() + 1, lines[1].begin() + 5));

  // The next publication goes on from there.
  ASSERT_EQ(Publish("4.0", "fourth").status, 0);
  EXPECT_EQ(Get("PsVersionSerial"), "4");
}

TEST_P(ReleaseCommands, RefusedCommandsSayWhyAndChangeNothing) {
  ASSERT_EQ(Publish("1.0", "first").status, 0);
  ASSERT_EQ(Publish("2.0", "second").status, 0);
  const auto before = Everything();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"resign"}, 2, "resign needs --key KEYFILE"},
      {{"resign", "--key", key_, "--valid-days", "0"}, 2, "--valid-days must be a number of days from 1"},
      {{"resign", "--key", key_ + ".pub"}, 1, "is not an ECDSA P-256 private key"},
      {{"rollback", "--to", "1"}, 2, "rollback needs --key KEYFILE"},
      {{"rollback", "--to", "9", "--key", key_}, 2, "no release was published under serial 9"},
      {{"rollback", "--to", "one", "--key", key_}, 2, "--to must be a serial"},
      {{"rollback", "--key", key_}, 2, "--to must be a serial"},
      {{"releases", "extra"}, 2, "releases takes no extra"},
  };
  for (const auto& c : cases) {
    const auto result = Command(c.args);
    EXPECT_EQ(result.status, c.status) << c.message << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(Everything(), before) << c.message;
  }

  // A release changed behind publish's back is not signed again: that
  // would make the change look published.
  ASSERT_EQ(Command({"set", "PsVersionNewURL", "https://elsewhere.example/x.zip"}).status, 0);
  const auto changed = Everything();
  const auto resigned = Command({"resign", "--key", key_});
  EXPECT_EQ(resigned.status, 1);
  EXPECT_NE(resigned.err.find("PsVersionNewURL is \"https://elsewhere.example/x.zip\", but serial 2 published"),
            std::string::npos)
      << resigned.err;
  EXPECT_EQ(Everything(), changed);
}

TEST_P(ReleaseCommands, ResignWithoutAPublishedReleaseIsRefused) {
  const auto resigned = Command({"resign", "--key", key_});
  EXPECT_EQ(resigned.status, 1);
  EXPECT_NE(resigned.err.find("is not in the history of published releases"), std::string::npos) << resigned.err;
  const auto listed = Releases();
  EXPECT_EQ(listed.size(), 1u) << "the header only";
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
  EXPECT_TRUE(SignatureVerifies());
}

INSTANTIATE_TEST_SUITE_P(Databases, ReleaseCommands, testing::Values(Database::kSqlite, Database::kPostgres),
                         [](const testing::TestParamInfo<Database>& info) {
                           return std::string(info.param == Database::kSqlite ? "Sqlite" : "Postgres");
                         });

}  // namespace
