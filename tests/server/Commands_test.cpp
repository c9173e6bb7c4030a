// The operator's commands of qor-settings, run as a process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "OpensslVerify.h"
#include "ServerFixture.h"
#include "TestKeys.h"
#include "core/Base64.h"
#include "core/ReleaseSignature.h"
#include "core/ReleaseTerms.h"
#include "fixtures/ZipFixture.h"
#include "server/config/ServerConfig.h"
#include "server/release/ReleaseKey.h"
#include "server/store/OptionStore.h"

namespace {

using qor::test::OpensslVerifies;
using qor::test::RunSettingsCommand;

TEST(SettingsCommands, SetReplacesEveryRowAndGetPrintsIt) {
  qor::test::ScratchDir dir;
  const std::string db = dir.Path() + "/o.db";
  EXPECT_EQ(RunSettingsCommand({"get", "PsVersion", "--db", db}).status, 1);
  EXPECT_EQ(RunSettingsCommand({"set", "PsVersion", "1.0", "--db", db}).status, 0);
  EXPECT_EQ(RunSettingsCommand({"set", "PsVersion", "版本 2", "--db", db}).status, 0);
  const auto got = RunSettingsCommand({"get", "PsVersion", "--db", db});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "版本 2\n");
}

TEST(SettingsCommands, ServeRefusesToStartWithoutAPasswordOrWithOneOnTheCommandLine) {
  qor::test::ScratchDir dir;
  const std::string db = dir.Path() + "/o.db";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"serve", "--listen", "127.0.0.1:0", "--db", db}, "no password"},
      {{"serve", "--listen", "127.0.0.1:0", "--db", db, "--password", "x"}, "not taken on the command line"},
      {{"serve", "--listen", "127.0.0.1:0", "--db", db, "--db_password", "x"}, "not taken on the command line"},
      {{"serve", "--listen", "nowhere", "--db", db}, "HOST:PORT"},
      {{"serve", "--config", dir.Path() + "/missing.conf"}, "cannot read the config file"},
      {{"serve", "--threads", "0"}, "threads"},
      {{"serve", "--connections", "15"}, "connections must be a number from 16"},
      {{"serve", "--connections-per-address", "0"}, "connections_per_address must be a number from 1"},
      {{"serve", "--trusted-proxies", "10.0.0.1, 10.0.0.0/33"}, "\"10.0.0.0/33\" is not an address or a network"},
      {{"serve", "--metrics-listen", "9100"}, "HOST:PORT"},
      {{"serve", "--log-format", "yaml"}, "log_format must be text or json"},
      {{"frobnicate"}, "usage"},
  };
  for (const auto& c : cases) {
    const auto result = RunSettingsCommand(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// Sets the process's umask for one scope.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : previous_(umask(mask)) {}
  ~UmaskScope() { umask(previous_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t previous_;
};

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(SettingsCommands, AConfigFileWithAnyGroupOrOtherBitIsRefusedNamingFileModeAndOwner) {
  qor::test::ScratchDir dir;
  const std::string config = dir.Path() + "/settings.conf";
  // Writable by others counts as much as readable: whoever may write it sets
  // the password and the trusted proxies. A file without a password too.
  const std::pair<const char*, mode_t> cases[] = {
      {"password = x\n", 0644}, {"password = x\n", 0640}, {"password = x\n", 0604}, {"db_password = y\n", 0644},
      {"password = x\n", 0622}, {"password = x\n", 0602}, {"threads = 2\n", 0620},  {"password = x\n", 0610}};
  for (const auto& [text, mode] : cases) {
    qor::test::WriteText(config, text);
    ASSERT_EQ(chmod(config.c_str(), mode), 0);
    // A database that cannot be opened: were the file taken, serve would end there all the same.
    const auto result =
        RunSettingsCommand({"serve", "--listen", "127.0.0.1:0", "--config", config, "--db", dir.Path() + "/no/o.db"});
    char shown[8];
    std::snprintf(shown, sizeof(shown), "%04o", static_cast<unsigned>(mode));
    EXPECT_EQ(result.status, 2) << text << shown;
    EXPECT_NE(
        result.err.find("the config file " + config + " (mode " + shown + ", owner uid " + std::to_string(geteuid())),
        std::string::npos)
        << result.err;
  }
}

TEST(SettingsCommands, AConfigFileMustBeOwnedByRootOrTheServersUser) {
  struct Case {
    mode_t mode;
    uid_t owner;
    uid_t server;
    bool taken;
  };
  const Case cases[] = {
      {0100600, 0, 998, true},     {0100600, 998, 998, true}, {0100400, 998, 998, true},
      {0100600, 1000, 998, false}, {0100600, 998, 0, false},  {0100622, 998, 998, false},
      {0100601, 0, 0, false},      {0100660, 0, 998, false},  {0104600, 998, 998, true},
  };
  for (const auto& c : cases) {
    const std::string fault = qor::server::ConfigFileFault("/etc/q.conf", c.mode, c.owner, c.server);
    EXPECT_EQ(fault.empty(), c.taken) << std::oct << c.mode << std::dec << " " << c.owner << " " << c.server;
    if (!c.taken) {
      char shown[8];
      std::snprintf(shown, sizeof(shown), "%04o", static_cast<unsigned>(c.mode & 07777));
      EXPECT_NE(fault.find("/etc/q.conf (mode " + std::string(shown) + ", owner uid " + std::to_string(c.owner)),
                std::string::npos)
          << fault;
      EXPECT_NE(fault.find("(uid " + std::to_string(c.server)), std::string::npos) << fault;
    }
  }
}

TEST(SettingsCommands, DatabaseFilesAreCreatedReadableByTheirOwnerOnly) {
  const UmaskScope usual(022);
  qor::test::ScratchDir dir;
  const std::string stored = dir.Path() + "/stored.db";
  ASSERT_EQ(RunSettingsCommand({"set", "PsVersion", "1", "--db", stored}).status, 0);
  EXPECT_EQ(ModeOf(stored), 0600u);
  // A server's database, with the files SQLite keeps beside it while open.
  const std::string served = dir.Path() + "/served.db", config = dir.Path() + "/settings.conf";
  qor::test::WriteServerConfig(config);
  qor::test::ServerProcess server(served, config);
  for (const std::string& path : {served, served + "-wal", served + "-shm"}) EXPECT_EQ(ModeOf(path), 0600u) << path;
}

TEST(SettingsCommands, ConfigFileErrorsNameTheLine) {
  qor::test::ScratchDir dir;
  const std::string config = dir.Path() + "/bad.conf";
  qor::test::WriteServerConfig(config, "\nlisten 127.0.0.1:1\n");
  const auto result = RunSettingsCommand({"serve", "--config", config});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("bad.conf:3: expected name = value"), std::string::npos) << result.err;
}

using qor::zipfixture::ClientPackage;

// sha256sum's answer, as a second opinion on the digest.
std::string Sha256sum(const std::string& path) {
  FILE* pipe = popen(("sha256sum '" + path + "'").c_str(), "r");
  char hex[65] = {};
  const size_t n = pipe ? std::fread(hex, 1, 64, pipe) : 0;
  if (pipe) pclose(pipe);
  return std::string(hex, n);
}

class PublishCommand : public testing::Test {
 protected:
  // The stored value, read straight from the database: a process per key
  // would take most of a test's time.
  std::string Get(const std::string& key) {
    const auto rows = qor::server::OpenOptionStore(db_)->Lookup(key);
    return rows.empty() ? "<none>" : rows.front();
  }
  qor::test::CommandResult Publish(const std::string& bytes, std::vector<std::string> extra = {},
                                   const std::string& version = "2.2.0") {
    qor::test::WriteText(zip_, bytes);
    std::vector<std::string> args{"publish",   zip_,    "--url", "https://dl.example/QorClient.zip",
                                  "--version", version, "--db",  db_};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunSettingsCommand(args);
  }
  qor::test::ScratchDir dir_;
  std::string db_ = dir_.Path() + "/o.db";
  std::string zip_ = dir_.Path() + "/QorClient.zip";
};

TEST_F(PublishCommand, SetsTheReleaseKeysFromAGoodPackage) {
  const auto result = Publish(ClientPackage(), {"--must", "1"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err,
            "qor-settings: note: published unsigned (no --key): installers built with a release public key will "
            "refuse this release\n");
  EXPECT_EQ(Get("PsVersionSignature"), "");
  EXPECT_EQ(Get("PsVersion"), "2.2.0");
  EXPECT_EQ(Get("PsVersionNewURL"), "https://dl.example/QorClient.zip");
  EXPECT_EQ(Get("PsVersionMust"), "1");
  const std::string digest = Get("PsVersionSHA256");
  EXPECT_EQ(digest, Sha256sum(zip_));
  EXPECT_NE(result.out.find(digest), std::string::npos);
  EXPECT_EQ(Get("PsVersionSize"), std::to_string(ClientPackage().size()));
  EXPECT_EQ(Get("PsVersionSerial"), "1");
  EXPECT_NE(result.out.find("serial 1"), std::string::npos) << result.out;
  // Nothing to countersign: no timestamp stays from an earlier release.
  EXPECT_EQ(Get("PsVersionExpires"), "");
  EXPECT_EQ(Get("PsVersionTimestamp"), "");
}

TEST_F(PublishCommand, MissingOptionalPiecesAreWarnedAbout) {
  const auto result = Publish(ClientPackage({"Qorupdater.exe", "UnInstQor.exe", "QorClient/Bin/intrcpt.dll"}));
  EXPECT_EQ(result.status, 0) << result.err;
  for (const char* name : {"Qorupdater.exe", "UnInstQor.exe", "intrcpt.dll"}) {
    EXPECT_NE(result.err.find(std::string("warning: no ") + (name[0] == 'i' ? "QorClient\\Bin\\" : "") + name),
              std::string::npos)
        << result.err;
  }
  EXPECT_EQ(Get("PsVersionMust"), "0");
}

// Each refused publish is of a later release with other bytes, so that a
// write that should not have happened shows in every one of the keys.
TEST_F(PublishCommand, RefusedPackagesAndArgumentsChangeNothing) {
  ASSERT_EQ(Publish(ClientPackage(), {"--must", "1"}).status, 0);
  const qor::test::PublisherKeys keys(dir_.Path());
  const std::string key = keys.release;
  std::vector<std::string> signing = keys.ReleaseArgs();
  signing.insert(signing.end(), {"--must", "1", "--timestamp-key", keys.timestamp});
  ASSERT_EQ(Publish(ClientPackage(), signing).status, 0);
  const std::vector<std::string> stored = {
      "PsVersion",       "PsVersionNewURL",    "PsVersionMust",    "PsVersionSHA256",    "PsVersionSize",
      "PsVersionSerial", "PsVersionSignature", "PsVersionExpires", "PsVersionTimestamp", "PsReleaseHistory"};
  std::vector<std::string> before;
  for (const auto& name : stored) before.push_back(Get(name));
  const std::string wrongPassphrase = dir_.Path() + "/wrong";
  qor::test::WritePrivateText(wrongPassphrase, "not the passphrase\n");
  const std::string openPassphrase = dir_.Path() + "/open";
  qor::test::WriteText(openPassphrase, "correct horse battery\n");
  struct Case {
    std::string bytes;
    std::vector<std::string> extra;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {ClientPackage({"QorClient/Bin/ZoQorClient.exe"}, "3"), {"--must", "0"}, 1, "no QorClient\\Bin\\ZoQorClient.exe"},
      {"not a zip at all", {"--must", "0"}, 1, "qor-settings: "},
      {ClientPackage({}, "3"), {"--must", "yes"}, 2, "--must must be an integer"},
      {ClientPackage({}, "3"), {"--must", "0", "--url", "ftp://dl.example/x.zip"}, 2, "--url must be an http"},
      {ClientPackage({}, "3"), {"--valid-hours", "0"}, 2, "--valid-hours must be a number of hours from 1 to 168"},
      {ClientPackage({}, "3"), {"--valid-hours", "169"}, 2, "--valid-hours must be a number of hours from 1 to 168"},
      {ClientPackage({}, "3"), {"--key", dir_.Path() + "/missing.key"}, 1, "cannot read the key"},
      {ClientPackage({}, "3"), {"--key", key + ".pub"}, 1, "is not an ECDSA P-256 private key"},
      {ClientPackage({}, "3"), {"--key", key, "--passphrase-file", wrongPassphrase}, 1, "its passphrase is wrong"},
      {ClientPackage({}, "3"),
       {"--key", key, "--passphrase-file", openPassphrase},
       1,
       "must be readable by its owner alone"},
      {ClientPackage({}, "3"), {"--key", key, "--passphrase-fd", "x"}, 1, "--passphrase-fd must be a descriptor"},
      {ClientPackage({}, "3"),
       {"--key", key, "--passphrase-fd", "0", "--passphrase-file", keys.passphrase},
       2,
       "not both"},
      // Without a terminal to ask on, an encrypted key is not read.
      {ClientPackage({}, "3"), {"--key", key}, 1, "no terminal to ask the passphrase of"},
      {ClientPackage({}, "3"), {"--timestamp-key", keys.timestamp}, 2, "only a release signed with --key"},
      {ClientPackage({}, "3"),
       {"--key", key, "--passphrase-file", keys.passphrase, "--timestamp-key", key},
       1,
       "is encrypted: a timestamp key is kept in clear"},
      {ClientPackage({}, "3"),
       {"--key", key, "--passphrase-file", keys.passphrase, "--url", "https://dl.example/x.zip\nPsVersionMust=0"},
       2,
       "PsVersionNewURL holds a line break"},
  };
  for (const auto& c : cases) {
    const auto result = Publish(c.bytes, c.extra, "3.0.0");
    EXPECT_EQ(result.status, c.status) << c.message << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    for (size_t i = 0; i < stored.size(); ++i) {
      EXPECT_EQ(Get(stored[i]), before[i]) << stored[i] << " after " << c.message;
    }
  }
}

TEST(KeygenCommand, WritesKeysOnlyTheirOwnerReadsTheReleaseKeyEncrypted) {
  qor::test::ScratchDir dir;
  const qor::test::PublisherKeys keys(dir.Path());
  struct Case {
    std::string key;
    const char* pem;  // how the private key's file begins
    std::string passin;
  };
  const Case cases[] = {
      {keys.release, "-----BEGIN ENCRYPTED PRIVATE KEY-----\n", " -passin 'file:" + keys.passphrase + "'"},
      {keys.timestamp, "-----BEGIN PRIVATE KEY-----\n", ""},
  };
  for (const auto& c : cases) {
    struct stat info {};
    ASSERT_EQ(stat(c.key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << c.key;
    EXPECT_EQ(qor::test::ReadText(c.key).rfind(c.pem, 0), 0u) << c.key;
    EXPECT_TRUE(qor::release::ParsePublicKeyPem(qor::test::ReadText(c.key + ".pub"))) << c.key;
    // openssl agrees that the two halves belong together.
    const std::string derived = dir.Path() + "/derived.pub";
    std::remove(derived.c_str());
    ASSERT_EQ(
        std::system(
            ("openssl pkey -in '" + c.key + "'" + c.passin + " -pubout -out '" + derived + "' 2>/dev/null").c_str()),
        0)
        << c.key;
    EXPECT_EQ(qor::test::ReadText(derived), qor::test::ReadText(c.key + ".pub"));
  }
  // Without its passphrase openssl cannot read the release key.
  EXPECT_NE(std::system(("openssl pkey -in '" + keys.release + "' -passin pass:wrong -noout 2>/dev/null").c_str()), 0);
}

TEST(KeygenCommand, AReleaseKeyNeedsAPassphraseFromOutsideTheCommandLine) {
  qor::test::ScratchDir dir;
  const std::string key = dir.Path() + "/release.key";
  const std::string shortPassphrase = dir.Path() + "/short";
  qor::test::WritePrivateText(shortPassphrase, "1234567\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"keygen", key}, 1, "no terminal to ask"},
      {{"keygen", key, "--passphrase-file", shortPassphrase}, 2, "a passphrase of at least 8 characters"},
      {{"keygen", key, "--passphrase", "on the command line"}, 2, "unexpected --passphrase"},
      {{"keygen", key, "--role", "signing"}, 2, "--role must be release or timestamp"},
  };
  for (const auto& c : cases) {
    const auto result = RunSettingsCommand(c.args);
    EXPECT_EQ(result.status, c.status) << c.message << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_NE(access(key.c_str(), F_OK), 0) << c.message;
  }
}

TEST(KeygenCommand, NeverOverwritesAKey) {
  qor::test::ScratchDir dir;
  const std::string key = dir.Path() + "/release.key";
  ASSERT_EQ(RunSettingsCommand({"keygen", key, "--role", "timestamp"}).status, 0);
  const std::string privateBefore = qor::test::ReadText(key), publicBefore = qor::test::ReadText(key + ".pub");
  const auto again = RunSettingsCommand({"keygen", key, "--role", "timestamp"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
  EXPECT_EQ(qor::test::ReadText(key), privateBefore);
  EXPECT_EQ(qor::test::ReadText(key + ".pub"), publicBefore);

  // A public key alone is kept too, and no private key appears beside it.
  const std::string other = dir.Path() + "/other.key";
  qor::test::WriteText(other + ".pub", publicBefore);
  EXPECT_EQ(RunSettingsCommand({"keygen", other, "--role", "timestamp"}).status, 1);
  EXPECT_NE(access(other.c_str(), F_OK), 0);

  EXPECT_EQ(RunSettingsCommand({"keygen"}).status, 2);
}

TEST_F(PublishCommand, WithBothKeysSignsTheStatementAndCountersignsItForADay) {
  const qor::test::PublisherKeys keys(dir_.Path());
  std::vector<std::string> args = keys.ReleaseArgs();
  args.insert(args.end(), {"--must", "1", "--timestamp-key", keys.timestamp});
  const std::time_t before = std::time(nullptr);
  const auto result = Publish(ClientPackage(), args);
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const auto statement =
      qor::release::Statement({Get("PsVersion"), Get("PsVersionNewURL"), Get("PsVersionMust"), Get("PsVersionSHA256"),
                               Get("PsVersionSize"), Get("PsVersionSerial")});
  ASSERT_TRUE(statement);
  const auto signature = qor::Base64Decode(Get("PsVersionSignature"));
  ASSERT_TRUE(signature);
  EXPECT_TRUE(qor::release::ParseSignatureDer(*signature));
  EXPECT_TRUE(OpensslVerifies(keys.release + ".pub", *statement, *signature, dir_.Path()));
  // The signature binds the values: openssl refuses it for another "must".
  std::string changed = *statement;
  changed.replace(changed.find("PsVersionMust=1"), 15, "PsVersionMust=0");
  EXPECT_FALSE(OpensslVerifies(keys.release + ".pub", changed, *signature, dir_.Path()));

  // The timestamp key's countersignature of that statement, 25 hours unless
  // --valid-hours says otherwise.
  const auto expires = qor::release::ParseUtcTime(Get("PsVersionExpires"));
  ASSERT_TRUE(expires) << Get("PsVersionExpires");
  EXPECT_GE(*expires, before + 25 * 3600);
  EXPECT_LE(*expires, after + 25 * 3600);
  const auto timestamp = qor::release::TimestampStatement(qor::server::Sha256Hex(*statement), Get("PsVersionExpires"));
  ASSERT_TRUE(timestamp);
  const auto countersignature = qor::Base64Decode(Get("PsVersionTimestamp"));
  ASSERT_TRUE(countersignature);
  EXPECT_TRUE(OpensslVerifies(keys.timestamp + ".pub", *timestamp, *countersignature, dir_.Path()));
  EXPECT_FALSE(OpensslVerifies(keys.release + ".pub", *timestamp, *countersignature, dir_.Path()));

  // A later publish without the keys leaves no signature behind that
  // belongs to other values.
  const auto unsigned_ = Publish(ClientPackage({}, "next"), {"--must", "1"}, "2.3.0");
  ASSERT_EQ(unsigned_.status, 0) << unsigned_.err;
  EXPECT_NE(unsigned_.err.find("published unsigned"), std::string::npos);
  EXPECT_EQ(Get("PsVersionSignature"), "");
  EXPECT_EQ(Get("PsVersionTimestamp"), "");
  EXPECT_EQ(Get("PsVersionExpires"), "");
}

}  // namespace
