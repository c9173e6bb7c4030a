// The settings server as the installer meets it: a real qor-settings process
// on loopback, spoken to over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "ServerFixture.h"
#include "core/Base64.h"
#include "core/OptionLookup.h"
#include "core/SettingsWire.h"

namespace {

using qor::test::BasicCredentials;
namespace wire = qor::wire;

constexpr const char* kPassword = qor::test::kServerPassword;

// Rows stored straight into the table, several per key where a test needs it.
void Seed(const std::string& db, const std::vector<std::pair<std::string, std::string>>& rows) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  // CodeType has no unique constraint, so one key can hold several rows, as "twice" needs; IF NOT
  // EXISTS leaves an existing table alone.
  sqlite3_exec(handle, "CREATE TABLE IF NOT EXISTS CROptionCode (CodeType TEXT NOT NULL, DataValue TEXT)", nullptr,
               nullptr, nullptr);
  for (const auto& [key, value] : rows) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(handle, "INSERT INTO CROptionCode VALUES (?1, ?2)", -1, &insert, nullptr);
    // SQLITE_TRANSIENT makes SQLite copy each value when it is bound.
    sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, value.c_str(), -1, SQLITE_TRANSIENT);
    // EXPECT rather than ASSERT, so a failed insert still reaches finalize and close.
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
  }
  sqlite3_close(handle);
}

class SettingsServerTest : public qor::test::ServerFixture {
 protected:
  void SetUp() override {
    // Seeding creates the database file, so StartServer finds it and skips storing PsVersion
    // through the settings command; PsVersion comes from these rows.
    Seed(db_, {{"PsVersion", "2.1.0"},
               {"PsVersionNewURL", "http://127.0.0.1/QorClient.zip"},
               {"it's", "quoted"},
               {"''", "two quotes"},
               {"twice", "first"},
               {"twice", "second"},
               {"long", std::string(3000, 'L')},
               {"PsVersionSignature", "c2lnbmF0dXJl"},
               {"secret", "not for installers"}});
    // The installer's keys are readable without a word; the test's own keys
    // only because the config names them.
    StartServer("# test server\nreadable = it's, '', twice,long\n");
  }

  // A new client per call, so the threads of the concurrency test never share one.
  httplib::Client Client() {
    httplib::Client client("127.0.0.1", server_->Port());
    client.set_decompress(false);  // the tests look at the bytes on the wire
    return client;
  }

  // One POST as the installer sends it; the body is deflated above 1024 bytes.
  httplib::Result Post(const std::string& commandText, const std::string& user = "system",
                       const std::string& password = kPassword, bool acceptDeflate = true) {
    // EncodeBody chooses whether to deflate; its deflated flag is what sets Content-Encoding, so
    // header and bytes agree.
    const wire::WireBody body = wire::EncodeBody(wire::EncodeRequest(commandText));
    // BasicCredentials takes the password before the user.
    httplib::Headers headers{{"Authorization", BasicCredentials(password, user)}};
    if (acceptDeflate) headers.emplace("Accept-Encoding", "deflate");
    if (body.deflated) headers.emplace("Content-Encoding", "deflate");
    return Client().Post(Path(), headers, body.bytes, std::string(wire::kJsonType));
  }

  static std::string Path() { return wire::LookupPath("datasnap/"); }

  // The answer's body with its content-coding undone.
  static std::string Body(const httplib::Result& res) {
    // Callers check res first, since a failed request has no response to read; a broken deflate
    // body yields a marker that shows up in the failure message.
    if (res->get_header_value("Content-Encoding") != "deflate") return res->body;
    return wire::Inflate(res->body).value_or("<broken deflate>");
  }

  static std::vector<std::string> Rows(const httplib::Result& res) {
    std::string error;
    auto rows = wire::DecodeRows(Body(res), &error);
    // A body that does not decode fails the test here and yields no rows, so the caller's
    // comparison reports as well.
    EXPECT_TRUE(rows) << error;
    return rows.value_or(std::vector<std::string>{});
  }
};

TEST_F(SettingsServerTest, LookupAnswersTheRowsOfTheKey) {
  struct Case {
    std::string key;
    std::vector<std::string> rows;
  };
  // Keys absent from the table and keys present but not named readable both answer 200 with no
  // rows.
  const Case cases[] = {
      {"PsVersion", {"2.1.0"}},
      {"PsVersionNewURL", {"http://127.0.0.1/QorClient.zip"}},
      {"it's", {"quoted"}},
      {"''", {"two quotes"}},
      {"twice", {"first", "second"}},  // the installer takes the first
      {"PsVersionMust", {}},
      {"psversion", {}},  // keys are compared exactly
      {"PsVersionSignature", {"c2lnbmF0dXJl"}},
      {"secret", {}},  // in the table, but not readable: answers as absent
  };
  for (const auto& c : cases) {
    const auto res = Post(qor::OptionLookupCommand(c.key));
    ASSERT_TRUE(res) << c.key;
    EXPECT_EQ(res->status, 200) << c.key << ": " << Body(res);
    EXPECT_EQ(Rows(res), c.rows) << c.key;
  }
}

TEST_F(SettingsServerTest, OnlyTheLookupStatementIsRunEverythingElseIs400WithTheReason) {
  struct Case {
    std::string text;
    int status;
    std::string expect;  // the first row, or part of the refusal
  };
  const std::string lookup(qor::kOptionLookupText);
  // Worked keys: 'it''s' is the SQL spelling of it's, and '''''' (six quotes) is the two-character
  // key ''; 'it's' ends the key at it and leaves s' after it, so it is refused. Keywords and names
  // match in any case, whitespace is free, and with(nolock) may stand without spaces.
  const Case cases[] = {
      {lookup + "'PsVersion'", 200, "2.1.0"},
      {lookup + "'it''s'", 200, "quoted"},
      {lookup + "''''''", 200, "two quotes"},
      {"SELECT datavalue FROM croptioncode WITH ( NOLOCK ) WHERE codetype = 'PsVersion'", 200, "2.1.0"},
      {"\n select DataValue\tfrom CROptionCode with(nolock) where CodeType ='PsVersion'  ", 200, "2.1.0"},
      {lookup + "'PsVersion' or 1=1", 400, "after the key"},
      {lookup + "'x'; delete from CROptionCode", 400, "one statement only"},
      {lookup + "'x' -- and more", 400, "comments are not accepted"},
      {lookup + "'x'/**/", 400, "comments are not accepted"},
      {lookup + "'it's'", 400, "after the key"},
      {lookup + "'open", 400, "not closed"},
      {"select DataValue from sqlite_master with(nolock) where CodeType ='x'", 400, "\"CROptionCode\""},
      {"select name from CROptionCode with(nolock) where CodeType ='x'", 400, "\"DataValue\""},
      {"delete from CROptionCode", 400, "\"select\""},
      {"", 400, "\"select\""},
  };
  for (const auto& c : cases) {
    const auto res = Post(c.text);
    ASSERT_TRUE(res) << c.text;
    EXPECT_EQ(res->status, c.status) << c.text << ": " << Body(res);
    if (c.status == 200) {
      const auto rows = Rows(res);
      ASSERT_FALSE(rows.empty()) << c.text;
      EXPECT_EQ(rows.front(), c.expect) << c.text;
    } else {
      // A refusal's reason is decoded from the body and need only contain expect.
      EXPECT_NE(wire::DecodeError(Body(res)).find(c.expect), std::string::npos) << c.text << ": " << Body(res);
    }
  }
  // The refused delete ran nowhere: the table is whole.
  EXPECT_EQ(Rows(Post(lookup + "'twice'")).size(), 2u);
}

TEST_F(SettingsServerTest, MalformedRequestBodiesAre400) {
  // These bodies go out raw, without EncodeRequest, with the credentials BasicCredentials gives by
  // default.
  const std::pair<std::string, std::string> cases[] = {
      {"not json", "not JSON"},
      {"{\"sql\": \"x\"}", "commandText"},
  };
  for (const auto& [body, reason] : cases) {
    httplib::Headers headers{{"Authorization", BasicCredentials()}};
    const auto res = Client().Post(Path(), headers, body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << body;
    EXPECT_NE(wire::DecodeError(res->body).find(reason), std::string::npos) << res->body;
  }
}

TEST_F(SettingsServerTest, WrongOrMissingCredentialsAre401AndThePasswordIsNeverLogged) {
  const std::string lookup = qor::OptionLookupCommand("PsVersion");
  // Each pair breaks one thing: a wrong or empty password, the user's case, an empty user, one
  // extra password character, or a colon after the user.
  const std::pair<std::string, std::string> wrong[] = {
      {"system", "480917"},
      {"system", ""},
      {"System", kPassword},
      {"", kPassword},
      {"system", std::string(kPassword) + "x"},
      {"system:", kPassword},
  };
  for (const auto& [user, password] : wrong) {
    const auto res = Post(lookup, user, password);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << user << ":" << password;
    EXPECT_EQ(wire::DecodeError(Body(res)), "wrong user or password");
    EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Basic realm=\"qor-settings\"");
  }
  // Headers that carry no usable credentials: none, a scheme with nothing after it, a payload that
  // is not Base64, one without a colon, and right credentials under another scheme.
  for (const std::string& header :
       std::vector<std::string>{"", "Basic", "Basic !!!!", "Basic " + qor::Base64Encode("no-colon"),
                                "Bearer " + qor::Base64Encode(std::string("system:") + kPassword)}) {
    httplib::Headers headers;
    if (!header.empty()) headers.emplace("Authorization", header);
    const auto res = Client().Post(Path(), headers, wire::EncodeRequest(lookup), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << header;
  }
  // The right credentials still pass, so the 401s above came from the credentials alone.
  EXPECT_EQ(Post(lookup)->status, 200);
  // Stopping first leaves stderr complete before it is searched.
  EXPECT_EQ(server_->Stop(), 0);
  const std::string log = server_->Errors();
  EXPECT_NE(log.find("-> 401"), std::string::npos) << log;
  // The password went out in most requests above, yet no log line holds it.
  EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
}

TEST_F(SettingsServerTest, BodiesOver1024BytesAreDeflatedBothWaysSmallerOnesPlain) {
  // Small request, small answer: plain both ways.
  auto res = Post(qor::OptionLookupCommand("PsVersion"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(wire::DecodeRows(res->body, nullptr), std::vector<std::string>{"2.1.0"});

  // Large answer: deflated, and only for a client that takes deflate.
  res = Post(qor::OptionLookupCommand("long"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Content-Encoding"), "deflate");
  // 3000 repeated letters deflate to well under 1024 bytes.
  EXPECT_LT(res->body.size(), 1024u);
  EXPECT_EQ(Rows(res), std::vector<std::string>{std::string(3000, 'L')});
  // With acceptDeflate false no Accept-Encoding header goes out, and the answer comes back plain.
  res = Post(qor::OptionLookupCommand("long"), "system", kPassword, /*acceptDeflate=*/false);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Content-Encoding"), "");
  // The plain answer holds all 3000 letters and the JSON around them.
  EXPECT_GT(res->body.size(), 3000u);

  // Large request (a long key): sent deflated, understood.
  const std::string longKey(2000, 'k');
  // Checks that this request really goes out deflated, so the path below is the inflating one.
  ASSERT_TRUE(wire::EncodeBody(wire::EncodeRequest(qor::OptionLookupCommand(longKey))).deflated);
  res = Post(qor::OptionLookupCommand(longKey));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << Body(res);
  // An unknown key is still 200, with no rows.
  EXPECT_EQ(Rows(res), std::vector<std::string>{});

  // A body that claims deflate but is not: refused, not a crash.
  httplib::Headers headers{{"Authorization", BasicCredentials()}, {"Content-Encoding", "deflate"}};
  // 2000 bytes of 'x' are not a deflate stream; any 4xx passes.
  res = Client().Post(Path(), headers, std::string(2000, 'x'), "application/json");
  ASSERT_TRUE(res);
  EXPECT_GE(res->status, 400);
  EXPECT_LT(res->status, 500);
}

TEST_F(SettingsServerTest, OtherContentCodingsAre415) {
  // Even a list that ends in deflate is refused with 415.
  for (const char* coding : {"gzip", "br", "identity, deflate", "x-unknown"}) {
    httplib::Headers headers{{"Authorization", BasicCredentials()}, {"Content-Encoding", coding}};
    const auto res = Client().Post(Path(), headers, wire::EncodeRequest("x"), "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 415) << coding;
  }
}

TEST_F(SettingsServerTest, AnInflatedRequestBeyondTheBoundIsRefused) {
  // One byte past kMaxBodyBytes once inflated, though far smaller on the wire; the bound applies
  // to the inflated size, hence 413.
  const std::string huge = wire::Deflate(std::string(wire::kMaxBodyBytes + 1, ' '));
  httplib::Headers headers{{"Authorization", BasicCredentials()}, {"Content-Encoding", "deflate"}};
  const auto res = Client().Post(Path(), headers, huge, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
}

TEST_F(SettingsServerTest, ConcurrentClientsEachGetTheirOwnAnswer) {
  const std::vector<std::pair<std::string, std::string>> expected{
      {"PsVersion", "2.1.0"}, {"it's", "quoted"}, {"twice", "first"}, {"long", std::string(3000, 'L')}};
  std::atomic<int> good{0}, bad{0};
  std::mutex firstFailureMutex;
  std::string firstFailure;
  std::vector<std::thread> clients;
  // 16 threads × 40 = 640 requests, all expected to succeed.
  constexpr int kClients = 16, kRequests = 40;
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&, t] {
      for (int i = 0; i < kRequests; ++i) {
        // (t + i) % 4 staggers the keys: thread 2's fourth request (i = 3) asks for index 1, it's;
        // "twice" must answer "first" as its first row.
        const auto& [key, value] = expected[(t + i) % expected.size()];
        const auto res = Post(qor::OptionLookupCommand(key));
        const auto rows = res ? wire::DecodeRows(Body(res), nullptr) : std::nullopt;
        if (rows && !rows->empty() && rows->front() == value) {
          good++;
        } else if (bad++ == 0) {
          std::lock_guard<std::mutex> lock(firstFailureMutex);
          firstFailure = res ? std::to_string(res->status) + " " + Body(res) : httplib::to_string(res.error());
        }
      }
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(bad.load(), 0) << firstFailure;
  EXPECT_EQ(good.load(), kClients * kRequests);
}

TEST_F(SettingsServerTest, OtherPathsAndMethodsAreRefused) {
  auto res = Client().Get(Path());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  // No credentials here, yet the unknown path answers 404 with a reason rather than 401.
  res = Client().Post("/datasnap/TSvrMethodCommon/other", "{}", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_NE(wire::DecodeError(res->body).find("no such resource"), std::string::npos);
}

// For load balancers: no credentials, only GET, and nothing but up or down.
TEST_F(SettingsServerTest, HealthNeedsNoCredentialsAndTellsOnlyThatTheDatabaseAnswers) {
  // GET without an Authorization header answers ok; POST to the same path is 404.
  const auto up = Client().Get("/healthz");
  ASSERT_TRUE(up);
  EXPECT_EQ(up->status, 200);
  EXPECT_EQ(up->body, "ok\n");
  const auto posted = Client().Post("/healthz", "{}", "application/json");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 404);
}

// SIGTERM ends the server with exit code 0.
TEST_F(SettingsServerTest, StopsCleanlyOnSigterm) { EXPECT_EQ(server_->Stop(), 0); }

}  // namespace
