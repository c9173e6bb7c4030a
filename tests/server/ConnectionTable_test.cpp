#include "server/ConnectionTable.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

namespace {

using qor::server::ConnectionTable;
using qor::server::UniqueFd;
using std::chrono::seconds;
using Clock = ConnectionTable::Clock;

// A connected pair standing for one connection: the table gets the server's
// end, the test watches the client's.
struct Pair {
  UniqueFd server, client;
  Pair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      server = UniqueFd(fds[0]);
      client = UniqueFd(fds[1]);
    }
  }
  // Whether the table shut the server's end down.
  bool Stopped() const {
    char byte;
    return recv(client.Get(), &byte, 1, MSG_DONTWAIT) == 0;
  }
};

const Clock::time_point t0{};

TEST(ConnectionTable, AHeadIsDueTenSecondsAfterTheStartOrThePreviousAnswerAWholeRequestThirty) {
  ConnectionTable table({seconds(10), seconds(30), 100});
  Pair waiting, inRequest, answered;
  table.Opened(waiting.server.Get(), t0);
  const auto request = table.Opened(inRequest.server.Get(), t0);
  table.HeadReceived(request);
  const auto again = table.Opened(answered.server.Get(), t0);
  table.HeadReceived(again);
  table.Answered(again, t0 + seconds(5));

  struct Step {
    Clock::duration at;
    bool waiting, inRequest, answered;
  };
  const Step steps[] = {
      {seconds(9), false, false, false}, {seconds(10), true, false, false}, {seconds(14), true, false, false},
      {seconds(15), true, false, true},  {seconds(29), true, false, true},  {seconds(30), true, true, true},
  };
  for (const auto& step : steps) {
    table.StopOverdue(t0 + step.at);
    const auto when = std::chrono::duration_cast<seconds>(step.at).count();
    EXPECT_EQ(waiting.Stopped(), step.waiting) << when;
    EXPECT_EQ(inRequest.Stopped(), step.inRequest) << when;
    EXPECT_EQ(answered.Stopped(), step.answered) << when;
  }
}

TEST(ConnectionTable, PastItsRoomEachNewConnectionStopsTheOneWaitingLongest) {
  ConnectionTable table({seconds(10), seconds(30), 2});
  Pair a, b, c, d;
  table.Opened(a.server.Get(), t0);
  const auto second = table.Opened(b.server.Get(), t0 + seconds(1));
  // b's answer makes it the freshest: a newcomer stops a, then c.
  table.HeadReceived(second);
  table.Answered(second, t0 + seconds(3));
  table.Opened(c.server.Get(), t0 + seconds(2));
  EXPECT_TRUE(a.Stopped());
  EXPECT_FALSE(b.Stopped());
  table.Opened(d.server.Get(), t0 + seconds(4));
  EXPECT_TRUE(c.Stopped());
  EXPECT_FALSE(b.Stopped());
  EXPECT_FALSE(d.Stopped());
}

TEST(ConnectionTable, CountsRequestsPerConnectionAndWaitsForTheOnesInProgress) {
  ConnectionTable table({seconds(10), seconds(30), 100});
  Pair slow, quick;
  const auto slowOne = table.Opened(slow.server.Get(), t0);
  const auto quickOne = table.Opened(quick.server.Get(), t0);
  EXPECT_TRUE(table.WaitForRequests(Clock::now()));
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(table.HeadReceived(quickOne), i);
    table.Answered(quickOne, t0);
  }
  table.HeadReceived(slowOne);
  EXPECT_FALSE(table.WaitForRequests(Clock::now()));
  // A request stopped at its deadline is no longer waited for.
  table.StopOverdue(t0 + seconds(30));
  EXPECT_TRUE(slow.Stopped());
  EXPECT_TRUE(table.WaitForRequests(Clock::now()));
  table.Closed(slowOne);
  table.Closed(quickOne);
}

}  // namespace
