// The operator's commands of qor-settings, run as a process.
#include <gtest/gtest.h>

#include "ServerProcess.h"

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
      {{"serve", "--listen", "nowhere", "--db", db}, "HOST:PORT"},
      {{"serve", "--config", dir.Path() + "/missing.conf"}, "cannot read the config file"},
      {{"serve", "--threads", "0"}, "threads"},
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

}  // namespace
