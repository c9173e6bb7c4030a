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
#include "ServerFixture.h"

namespace {

using qor::test::LookupInProgress;
using qor::test::LookupRequest;
using qor::test::RawConnection;

constexpr size_t kBodySent = 5;
using StopTest = qor::test::ServerFixture;

TEST_F(StopTest, SigtermEndsTheServerWithExitCode0WithinSixSecondsWhateverItsClientsDo) {
  enum class Stage { kTricklingHead, kSilentInTheBody, kIdleAfterAnAnswer };
  const std::pair<const char*, Stage> cases[] = {
      {"a kept-alive client trickling its next head", Stage::kTricklingHead},
      {"a client that never finishes its body", Stage::kSilentInTheBody},
      {"an idle kept-alive connection", Stage::kIdleAfterAnAnswer},
  };
  for (const auto& [name, stage] : cases) {
    StartServer();
    const std::string request = LookupRequest(Port(), "PsVersion", qor::test::kServerPassword);
    RawConnection client =
        stage == Stage::kSilentInTheBody ? LookupInProgress(Port(), kBodySent) : RawConnection(Port());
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
        break;  // its head and part of its body are in
      case Stage::kIdleAfterAnAnswer:
        ASSERT_TRUE(client.Send(request)) << name;
        ASSERT_TRUE(client.ReadAnswer()) << name;
        break;
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(server_->Stop(), 0) << name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6)) << name;
  }
}

TEST_F(StopTest, ARequestInProgressAtSigtermIsStillAnsweredWhileNewConnectionsAreRefused) {
  StartServer();
  RawConnection client = LookupInProgress(Port(), kBodySent);

  kill(server_->Pid(), SIGTERM);
  ASSERT_TRUE(server_->WaitForLog("new connections refused")) << server_->Errors();
  EXPECT_THROW(RawConnection{Port()}, std::runtime_error);
  ASSERT_TRUE(client.Send(qor::test::LookupBody("PsVersion").substr(kBodySent)));
  const auto answer = client.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, qor::test::kPsVersionRows);
  EXPECT_TRUE(answer->Closes());
  EXPECT_EQ(server_->Stop(), 0);
}

}  // namespace
