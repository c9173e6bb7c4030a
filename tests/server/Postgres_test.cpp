// Several qor-settings instances over one PostgreSQL database: a real
// PostgreSQL server of the test's own, real instances, real commands.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "PostgresServer.h"
#include "RawConnection.h"
#include "ServerFixture.h"
#include "core/SettingsWire.h"
#include "fixtures/ZipFixture.h"
#include "server/process/UniqueFd.h"
#include "server/store/PostgresOptionStore.h"

namespace {

using qor::test::Exchange;
using qor::test::PostgresServer;
using qor::test::RawAnswer;
using qor::test::ServerProcess;
namespace wire = qor::wire;

constexpr const char* kPassword = qor::test::kServerPassword;
// A request's whole deadline in the HTTP layer: a database that went away
// must be answered for well before it.
constexpr auto kRequestDeadline = std::chrono::seconds(30);
constexpr auto kAnswerLimit = kRequestDeadline + std::chrono::seconds(5);

std::optional<RawAnswer> Health(int port) {
  return Exchange(port, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", kAnswerLimit);
}

// The rows of a lookup, or the answer's status and body when it is not 200.
std::vector<std::string> Rows(int port, const std::string& key) {
  const auto answer = Exchange(port, qor::test::LookupRequest(port, key, kPassword), kAnswerLimit);
  if (!answer) return {"<no answer>"};
  if (answer->status != 200) return {std::to_string(answer->status) + " " + answer->body};
  std::string error;
  return wire::DecodeRows(answer->body, &error).value_or(std::vector<std::string>{"<bad rows: " + error + ">"});
}

class PostgresInstances : public testing::Test {
 protected:
  // The instances take the database password from their config file only.
  std::unique_ptr<ServerProcess> Instance(const std::string& name, const std::string& dbPassword,
                                          const std::string& extraConfig = "") {
    const std::string config = dir_.Path() + "/" + name + ".conf";
    qor::test::WriteServerConfig(config, "db_password = " + dbPassword + "\n" + extraConfig);
    return std::make_unique<ServerProcess>(postgres_.Address(), config, dir_.Path() + "/" + name);
  }

  // The operator's commands take it from PGPASSWORD.
  qor::test::CommandResult Command(std::vector<std::string> args) {
    args.insert(args.end(), {"--db", postgres_.Address()});
    setenv("PGPASSWORD", PostgresServer::kPassword, 1);
    auto result = qor::test::RunSettingsCommand(args);
    unsetenv("PGPASSWORD");
    return result;
  }

  qor::test::ScratchDir dir_;
  PostgresServer postgres_;
};

TEST_F(PostgresInstances, TwoInstancesAnswerWhatTheCommandsStoredInTheSharedDatabase) {
  const auto first = Instance("first", PostgresServer::kPassword);
  const auto second = Instance("second", PostgresServer::kPassword);

  // The table does not exist yet: publish creates it.
  qor::zipfixture::Archive archive;
  for (const char* name :
       {"QorClient/Bin/ZoQorClient.exe", "QorClient/Bin/intrcpt.dll", "Qorupdater.exe", "UnInstQor.exe"}) {
    archive.entries.push_back({name, std::string("contents of ") + name});
  }
  const std::string zip = dir_.Path() + "/QorClient.zip";
  qor::test::WriteText(zip, qor::zipfixture::Build(archive).bytes);
  const auto published =
      Command({"publish", zip, "--url", "https://dl.example/QorClient.zip", "--version", "3.0.1", "--must", "1"});
  ASSERT_EQ(published.status, 0) << published.err;
  const auto sha256 = Command({"get", "PsVersionSHA256"});
  ASSERT_EQ(sha256.status, 0) << sha256.err;
  ASSERT_EQ(sha256.out.size(), 65u) << sha256.out;

  const auto set = Command({"set", "PsVersion", "3.0.2 版"});
  ASSERT_EQ(set.status, 0) << set.err;

  const std::pair<std::string, std::vector<std::string>> expected[] = {
      {"PsVersion", {"3.0.2 版"}},
      {"PsVersionNewURL", {"https://dl.example/QorClient.zip"}},
      {"PsVersionMust", {"1"}},
      {"PsVersionSHA256", {sha256.out.substr(0, 64)}},
      // Published without a key: the signature row is there, emptied.
      {"PsVersionSignature", {""}},
  };
  for (const auto* instance : {first.get(), second.get()}) {
    for (const auto& [key, rows] : expected) EXPECT_EQ(Rows(instance->Port(), key), rows) << key;
    const auto health = Health(instance->Port());
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200) << health->body;
  }
}

TEST_F(PostgresInstances, AStoppedDatabaseIs503WithinTheDeadlineAndItsReturnIsServedWithoutARestart) {
  ASSERT_EQ(Command({"set", "PsVersion", "4.0"}).status, 0);
  const auto instance = Instance("only", PostgresServer::kPassword, "metrics_listen = 127.0.0.1:0\n");
  ASSERT_EQ(Rows(instance->Port(), "PsVersion"), std::vector<std::string>{"4.0"});
  const int metricsPort = instance->MetricsPort();
  ASSERT_GT(metricsPort, 0) << instance->Errors();
  // The metrics check the database as they are read.
  const auto databaseUp = [metricsPort] {
    const auto page = Exchange(metricsPort, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n", kAnswerLimit);
    if (!page) return std::string("<no answer>");
    const auto at = page->body.find("\nqor_settings_database_up ");
    return at == std::string::npos ? page->body : page->body.substr(at + 1, page->body.find('\n', at + 1) - at - 1);
  };
  EXPECT_EQ(databaseUp(), "qor_settings_database_up 1");

  postgres_.Stop();
  const auto start = std::chrono::steady_clock::now();
  const auto lookup =
      Exchange(instance->Port(), qor::test::LookupRequest(instance->Port(), "PsVersion", kPassword), kAnswerLimit);
  ASSERT_TRUE(lookup) << "no answer while the database is stopped";
  EXPECT_LT(std::chrono::steady_clock::now() - start, kRequestDeadline);
  EXPECT_EQ(lookup->status, 503);
  EXPECT_NE(lookup->body.find("the settings database cannot be reached"), std::string::npos) << lookup->body;
  EXPECT_NE(lookup->head.find("Retry-After:"), std::string::npos) << lookup->head;
  const auto down = Health(instance->Port());
  ASSERT_TRUE(down);
  EXPECT_EQ(down->status, 503);
  EXPECT_EQ(databaseUp(), "qor_settings_database_up 0");
  const auto get = Command({"get", "PsVersion"});
  EXPECT_EQ(get.status, 1);
  EXPECT_NE(get.err.find("cannot connect to the database"), std::string::npos) << get.err;

  postgres_.Start();
  EXPECT_EQ(Rows(instance->Port(), "PsVersion"), std::vector<std::string>{"4.0"});
  const auto up = Health(instance->Port());
  ASSERT_TRUE(up);
  EXPECT_EQ(up->status, 200);
  EXPECT_EQ(databaseUp(), "qor_settings_database_up 1");

  // The outage is two lines in the log, however many requests met it.
  EXPECT_EQ(instance->Stop(), 0);
  const std::string log = instance->Errors();
  EXPECT_NE(log.find("the database cannot be reached"), std::string::npos) << log;
  EXPECT_NE(log.find("the database is reached again"), std::string::npos) << log;
}

TEST_F(PostgresInstances, AWrongDatabasePasswordStartsTheInstanceButAnswers503AndSaysWhyInTheLog) {
  const auto instance = Instance("wrong", "not-the-password");
  const auto health = Health(instance->Port());
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);
  // Load balancers see only up or down: nothing of the database's answer.
  EXPECT_EQ(health->body.find("password"), std::string::npos) << health->body;
  EXPECT_EQ(Rows(instance->Port(), "PsVersion")[0].substr(0, 3), "503");
  EXPECT_EQ(instance->Stop(), 0);
  EXPECT_NE(instance->Errors().find("password authentication failed"), std::string::npos) << instance->Errors();
}

// No server needed: the address is refused before anything connects.
TEST(PostgresAddress, AnAddressCarryingAPasswordIsRefusedByEveryCommandWithoutShowingIt) {
  qor::test::ScratchDir dir;
  const std::string config = dir.Path() + "/qor-settings.conf";
  qor::test::WriteServerConfig(config);
  const std::string addresses[] = {
      "postgresql://qor:Hidden-9u@127.0.0.1:1/postgres",
      "postgres://qor:Hidden-9u@127.0.0.1:1/postgres",
      "postgresql://qor@127.0.0.1:1/postgres?password=Hidden-9u",
  };
  for (const auto& address : addresses) {
    const std::vector<std::string> commands[] = {
        {"serve", "--listen", "127.0.0.1:0", "--config", config, "--db", address},
        {"set", "PsVersion", "1", "--db", address},
        {"get", "PsVersion", "--db", address},
        {"publish", dir.Path() + "/none.zip", "--url", "https://x/y.zip", "--version", "1", "--db", address},
    };
    for (const auto& args : commands) {
      const auto result = qor::test::RunSettingsCommand(args);
      EXPECT_EQ(result.status, 2) << args[0] << " " << address;
      EXPECT_NE(result.err.find("carries a password"), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find("Hidden-9u"), std::string::npos) << result.err;
    }
  }
}

TEST(PostgresAddress, ANonLocalAddressWithoutSslmodeGetsVerifyFullOneThatNamesItKeepsIt) {
  for (const char* variable : {"PGSSLMODE", "PGHOST", "PGHOSTADDR", "PGSERVICE", "PGSERVICEFILE", "PGSYSCONFDIR"}) {
    unsetenv(variable);
  }
  qor::test::ScratchDir dir;
  const std::string services = dir.Path() + "/pg_service.conf";
  qor::test::WriteText(services,
                       "# services\n[remote]\nhost=db.example.com\ndbname=qor\n[loopback]\nhost = 127.0.0.1\n"
                       "[relaxed]\nhost=db.example.com\nsslmode=require\n[nohost]\ndbname=qor\n");
  struct Case {
    const char* address;
    std::vector<std::pair<const char*, std::string>> environment;
    const char* sslMode;
  };
  const Case cases[] = {
      {"postgresql://qor@db.example.com:5432/qor_settings", {}, "verify-full"},
      {"postgresql://qor@db.example.com:5432/qor_settings?sslmode=require", {}, ""},
      {"postgresql://qor@db.example.com/qor_settings?sslmode=disable", {}, ""},
      {"postgresql://qor@127.0.0.1:5432/postgres", {}, ""},
      {"postgresql://qor@127.8.9.10/postgres", {}, ""},
      {"postgresql://qor@[::1]:5432/postgres", {}, ""},
      {"postgresql:///postgres?host=/var/run/postgresql", {}, ""},
      {"postgresql:///postgres", {}, ""},
      {"postgresql://qor@127.0.0.1,db.example.com/postgres", {}, "verify-full"},
      {"postgresql://qor@db.example.com/postgres?hostaddr=127.0.0.1", {}, "verify-full"},  // verified against the name
      // Names are not numbers: what they resolve to is not known here.
      {"postgresql://qor@localhost/postgres", {}, "verify-full"},
      {"postgresql://qor@127.attacker.example/postgres", {}, "verify-full"},
      {"postgresql://qor@0x7f000001/postgres", {}, "verify-full"},
      // What the address leaves open comes from the environment.
      {"postgresql:///postgres", {{"PGHOST", "db.example.com"}}, "verify-full"},
      {"postgresql:///postgres", {{"PGHOST", "127.0.0.1"}}, ""},
      {"postgresql:///postgres", {{"PGHOSTADDR", "192.0.2.8"}}, "verify-full"},
      {"postgresql://qor@127.0.0.1/postgres", {{"PGHOST", "db.example.com"}}, ""},
      {"postgresql://qor@db.example.com/postgres", {{"PGSSLMODE", "require"}}, ""},
      // Or from the service the address or PGSERVICE names, before the environment.
      {"service=remote", {{"PGSERVICEFILE", services}}, "verify-full"},
      {"service=loopback", {{"PGSERVICEFILE", services}, {"PGHOST", "db.example.com"}}, ""},
      {"postgresql:///postgres", {{"PGSERVICEFILE", services}, {"PGSERVICE", "remote"}}, "verify-full"},
      {"service=relaxed", {{"PGSERVICEFILE", services}}, ""},
      {"service=nohost", {{"PGSERVICEFILE", services}, {"PGHOST", "db.example.com"}}, "verify-full"},
      {"service=nohost", {{"PGSERVICEFILE", services}}, ""},
      {"service=loopback", {{"PGSERVICEFILE", dir.Path() + "/none.conf"}, {"PGSYSCONFDIR", dir.Path()}}, ""},
      {"service=loopback", {{"PGSERVICEFILE", dir.Path() + "/none.conf"}}, "verify-full"},
      {"service=missing", {{"PGSERVICEFILE", services}}, "verify-full"},
  };
  for (const auto& c : cases) {
    for (const auto& [variable, value] : c.environment) setenv(variable, value.c_str(), 1);
    EXPECT_EQ(qor::server::PostgresOptionStore::SslModeFor(c.address), c.sslMode)
        << c.address << " with " << c.environment.size() << " variables";
    for (const auto& [variable, value] : c.environment) unsetenv(variable);
  }
}

// A listener on loopback that says "no" to every request for encryption
// and then closes: enough to see what a client demands.
class NoSslListener {
 public:
  NoSslListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_.Get(), 8) != 0 ||
        getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        pollfd p{fd_.Get(), POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const qor::server::UniqueFd client(accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        // Each request for encryption is 8 bytes and answered 'N'; the
        // first packet that is not one ends the connection.
        unsigned char packet[8];
        while (recv(client.Get(), packet, sizeof(packet), MSG_WAITALL) == 8 && packet[3] == 8 && packet[4] == 0x04 &&
               packet[5] == 0xd2) {
          ++encryptionRequests_;
          if (send(client.Get(), "N", 1, MSG_NOSIGNAL) != 1) break;
        }
      }
    });
  }
  int Port() const { return port_; }
  int EncryptionRequests() const { return encryptionRequests_; }

 private:
  qor::server::UniqueFd fd_;
  int port_ = 0;
  std::atomic<int> encryptionRequests_{0};
  std::jthread thread_;
};

TEST(PostgresAddress, TheCommandsDemandAVerifiedTlsConnectionToANonLocalDatabase) {
  unsetenv("PGSSLMODE");
  NoSslListener listener;
  const std::string port = std::to_string(listener.Port());
  struct Case {
    std::string address;
    bool demandsTls;
  };
  const Case cases[] = {
      // A name that is not this machine, reached (for the test) at the listener.
      {"postgresql://qor@db.example.com:" + port + "/postgres?hostaddr=127.0.0.1", true},
      {"postgresql://qor@db.example.com:" + port + "/postgres?hostaddr=127.0.0.1&sslmode=prefer", false},
      {"postgresql://qor@127.0.0.1:" + port + "/postgres", false},
  };
  for (const auto& c : cases) {
    const auto result = qor::test::RunSettingsCommand({"get", "PsVersion", "--db", c.address});
    EXPECT_EQ(result.status, 1) << c.address;
    EXPECT_EQ(result.err.find("SSL was required") != std::string::npos, c.demandsTls)
        << c.address << ": " << result.err;
  }
  EXPECT_GE(listener.EncryptionRequests(), 3);
}

TEST(PostgresAddress, AServersChangeNotificationsComeOverTheSameVerifiedTls) {
  unsetenv("PGSSLMODE");
  NoSslListener listener;
  qor::test::ScratchDir dir;
  const std::string config = dir.Path() + "/settings.conf";
  qor::test::WriteServerConfig(config);
  const ServerProcess server(
      "postgresql://qor@db.example.com:" + std::to_string(listener.Port()) + "/postgres?hostaddr=127.0.0.1", config,
      dir.Path() + "/server");
  // The lookups' connections and the one that listens for changes alike.
  for (const std::string_view start : {"the database is not reachable yet: ",
                                       "change notifications from the database are lost, lookups read the table: "}) {
    ASSERT_TRUE(server.WaitForLog(start)) << server.Errors();
    const std::string log = server.Errors();
    const auto at = log.find(start);
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find("SSL was required"), std::string::npos) << line;
  }
}

}  // namespace
