// SIGTERM against a running qor-settings process with clients in every state.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>

#include "RawConnection.h"
#include "ServerProcess.h"
#include "core/OptionLookup.h"
#include "core/SettingsWire.h"

namespace {

using qor::test::LookupRequest;
using qor::test::PostRequest;
using qor::test::RawConnection;
using qor::test::ServerProcess;

constexpr char kPassword[] = "s3cret-480917";

class StopTest : public testing::Test {
 protected:
  void SetUp() override {
    db_ = dir_.Path() + "/options.db";
    ASSERT_EQ(qor::test::RunSettingsCommand({"set", "PsVersion", "2.1.0", "--db", db_}).status, 0);
    config_ = dir_.Path() + "/qor-settings.conf";
    qor::test::WriteText(config_, std::string("password = ") + kPassword + "\n");
  }

  std::unique_ptr<ServerProcess> StartServer() { return std::make_unique<ServerProcess>(db_, config_); }

  // Waits (bounded) until the server says it has stopped accepting.
  static bool SawStopping(const ServerProcess& server) {
    for (int i = 0; i < 500; ++i) {
      if (server.Errors().find("new connections refused") != std::string::npos) return true;
      usleep(10000);
    }
    return false;
  }

  static std::string LookupBody() { return qor::wire::EncodeRequest(qor::OptionLookupCommand("PsVersion")); }
  static constexpr size_t kBodySent = 5;

  // A lookup's head and the start of its body. The head asks for
  // "100 Continue", which comes once the server has the head: from then on
  // the request is in progress.
  static void SendHeadAndSomeBody(RawConnection& client, int port) {
    const std::string body = LookupBody();
    const std::string request = PostRequest(port, kPassword, body, "Expect: 100-continue\r\n");
    ASSERT_TRUE(client.Send(request.substr(0, request.size() - body.size())));
    const auto carryOn = client.ReadAnswer();
    ASSERT_TRUE(carryOn);
    ASSERT_EQ(carryOn->status, 100);
    ASSERT_TRUE(client.Send(body.substr(0, kBodySent)));
  }

  qor::test::ScratchDir dir_;
  std::string db_, config_;
};

TEST_F(StopTest, SigtermEndsTheServerWithExitCode0WithinSixSecondsWhateverItsClientsDo) {
  enum class Stage { kTricklingHead, kSilentInTheBody, kIdleAfterAnAnswer };
  const std::pair<const char*, Stage> cases[] = {
      {"a kept-alive client trickling its next head", Stage::kTricklingHead},
      {"a client that never finishes its body", Stage::kSilentInTheBody},
      {"an idle kept-alive connection", Stage::kIdleAfterAnAnswer},
  };
  for (const auto& [name, stage] : cases) {
    const auto server = StartServer();
    const std::string request = LookupRequest(server->Port(), "PsVersion", kPassword);
    RawConnection client(server->Port());
    std::jthread trickler;
    switch (stage) {
      case Stage::kTricklingHead:
        // A first lookup on the connection, so the server is surely serving
        // it, then the next head at one byte every 200 ms: never silent long
        // enough for an idle time-out, and (bounded) longer than the stop
        // may take.
        ASSERT_TRUE(client.Send(request)) << name;
        ASSERT_TRUE(client.ReadAnswer()) << name;
        trickler = std::jthread([&client, request](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any pace;
          std::unique_lock<std::mutex> lock(mutex);
          for (size_t i = 0; i < 60 && client.Send(request.substr(i, 1)); ++i) {
            if (pace.wait_for(lock, stop, std::chrono::milliseconds(200), [] { return false; })) break;
            if (stop.stop_requested()) break;
          }
        });
        break;
      case Stage::kSilentInTheBody:
        SendHeadAndSomeBody(client, server->Port());
        break;
      case Stage::kIdleAfterAnAnswer:
        ASSERT_TRUE(client.Send(request)) << name;
        ASSERT_TRUE(client.ReadAnswer()) << name;
        break;
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server->Stop(), 0) << name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6)) << name;
  }
}

TEST_F(StopTest, ARequestInProgressAtSigtermIsStillAnsweredWhileNewConnectionsAreRefused) {
  const auto server = StartServer();
  RawConnection client(server->Port());
  SendHeadAndSomeBody(client, server->Port());

  kill(server->Pid(), SIGTERM);
  ASSERT_TRUE(SawStopping(*server)) << server->Errors();
  EXPECT_THROW(RawConnection{server->Port()}, std::runtime_error);
  ASSERT_TRUE(client.Send(LookupBody().substr(kBodySent)));
  const auto answer = client.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "{\"rows\":[{\"DataValue\":\"2.1.0\"}]}");
  EXPECT_TRUE(answer->Closes());
  EXPECT_EQ(server->Stop(), 0);
}

}  // namespace
