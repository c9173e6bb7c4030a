// The operator's commands of qor-settings, run as a process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "ServerProcess.h"
#include "fixtures/ZipFixture.h"

namespace {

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
      {{"frobnicate"}, "usage"},
  };
  for (const auto& c : cases) {
    const auto result = RunSettingsCommand(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST(SettingsCommands, ConfigFileErrorsNameTheLine) {
  qor::test::ScratchDir dir;
  const std::string config = dir.Path() + "/bad.conf";
  qor::test::WriteText(config, "password = x\n\nlisten 127.0.0.1:1\n");
  const auto result = RunSettingsCommand({"serve", "--config", config});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("bad.conf:3: expected name = value"), std::string::npos) << result.err;
}

// A package as the build of the client makes it, minus the files named; a
// note of its own makes two builds' bytes differ.
std::string Package(const std::vector<std::string>& without = {}, const std::string& note = "") {
  qor::zipfixture::Archive archive;
  if (!note.empty()) archive.entries.push_back({"QorClient/Bin/note.txt", note});
  for (const char* name : {"QorClient/", "QorClient/Bin/", "QorClient/Bin/ZoQorClient.exe", "QorClient/Bin/intrcpt.dll",
                           "Qorupdater.exe", "UnInstQor.exe"}) {
    if (std::find(without.begin(), without.end(), name) != without.end()) continue;
    archive.entries.push_back({name, std::string(name).back() == '/' ? "" : std::string("contents of ") + name});
  }
  return qor::zipfixture::Build(archive).bytes;
}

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
  std::string Get(const std::string& key) {
    const auto got = RunSettingsCommand({"get", key, "--db", db_});
    return got.status == 0 ? got.out.substr(0, got.out.size() - 1) : "<none>";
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

TEST_F(PublishCommand, SetsTheFourKeysFromAGoodPackage) {
  const auto result = Publish(Package(), {"--must", "1"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Get("PsVersion"), "2.2.0");
  EXPECT_EQ(Get("PsVersionNewURL"), "https://dl.example/QorClient.zip");
  EXPECT_EQ(Get("PsVersionMust"), "1");
  const std::string digest = Get("PsVersionSHA256");
  EXPECT_EQ(digest, Sha256sum(zip_));
  EXPECT_NE(result.out.find(digest), std::string::npos);
}

TEST_F(PublishCommand, MissingOptionalPiecesAreWarnedAbout) {
  const auto result = Publish(Package({"Qorupdater.exe", "UnInstQor.exe", "QorClient/Bin/intrcpt.dll"}));
  EXPECT_EQ(result.status, 0) << result.err;
  for (const char* name : {"Qorupdater.exe", "UnInstQor.exe", "intrcpt.dll"}) {
    EXPECT_NE(result.err.find(std::string("warning: no ") + (name[0] == 'i' ? "QorClient\\Bin\\" : "") + name),
              std::string::npos)
        << result.err;
  }
  EXPECT_EQ(Get("PsVersionMust"), "0");
}

// Each refused publish is of a later release with other bytes, so that a
// write that should not have happened shows in every one of the four keys.
TEST_F(PublishCommand, RefusedPackagesAndArgumentsChangeNothing) {
  ASSERT_EQ(Publish(Package(), {"--must", "1"}).status, 0);
  const std::vector<std::string> keys = {"PsVersion", "PsVersionNewURL", "PsVersionMust", "PsVersionSHA256"};
  std::vector<std::string> before;
  for (const auto& key : keys) before.push_back(Get(key));
  struct Case {
    std::string bytes;
    std::vector<std::string> extra;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {Package({"QorClient/Bin/ZoQorClient.exe"}, "3"), {"--must", "0"}, 1, "no QorClient\\Bin\\ZoQorClient.exe"},
      {"not a zip at all", {"--must", "0"}, 1, "qor-settings: "},
      {Package({}, "3"), {"--must", "yes"}, 2, "--must must be an integer"},
      {Package({}, "3"), {"--must", "0", "--url", "ftp://dl.example/x.zip"}, 2, "--url must be an http"},
  };
  for (const auto& c : cases) {
    const auto result = Publish(c.bytes, c.extra, "3.0.0");
    EXPECT_EQ(result.status, c.status) << c.message << ": " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(Get(keys[i]), before[i]) << keys[i] << " after " << c.message;
  }
}

}  // namespace
