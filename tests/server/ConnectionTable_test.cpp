#include "server/http/ConnectionTable.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

namespace {

using qor::server::ConnectionTable;
using qor::server::Metrics;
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

// A table with the given limits and its own metrics.
struct Table {
  Metrics metrics;
  ConnectionTable table;
  explicit Table(const ConnectionTable::Limits& limits) : table(limits, metrics) {}
  ConnectionTable::Handle Opened(const Pair& pair, Clock::time_point at, const std::string& address = "10.0.0.1") {
    return table.Opened(pair.server.Get(), address, at);
  }
};

TEST(ConnectionTable, AHeadIsDueTenSecondsAfterTheStartOrThePreviousAnswerAWholeRequestThirty) {
  Table t({seconds(10), seconds(30), 100, 100});
  auto& table = t.table;
  Pair waiting, inRequest, answered;
  t.Opened(waiting, t0);
  const auto request = t.Opened(inRequest, t0);
  table.HeadReceived(request);
  const auto again = t.Opened(answered, t0);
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

TEST(ConnectionTable, PastItsRoomEachNewConnectionStopsTheOneWaitingLongestForAHeadThenTheOldestRequest) {
  Table t({seconds(10), seconds(30), 3, 100});
  auto& table = t.table;
  Pair a, b, c, d, e, f;
  t.Opened(a, t0);
  const auto second = t.Opened(b, t0 + seconds(1));
  // b's answer makes it the freshest: a newcomer stops a, then c.
  table.HeadReceived(second);
  table.Answered(second, t0 + seconds(3));
  const auto third = t.Opened(c, t0 + seconds(2));
  t.Opened(d, t0 + seconds(2));
  EXPECT_TRUE(a.Stopped());
  EXPECT_FALSE(b.Stopped());
  // c is in a request: d, waiting for its head, goes before it, though newer.
  table.HeadReceived(third);
  t.Opened(e, t0 + seconds(4));
  EXPECT_TRUE(d.Stopped());
  EXPECT_FALSE(c.Stopped());
  // With b and e in requests too, the oldest request goes.
  table.HeadReceived(second);
  table.HeadReceived(t.Opened(f, t0 + seconds(5)));
  EXPECT_TRUE(e.Stopped());
  EXPECT_FALSE(c.Stopped());
  EXPECT_NE(t.metrics.Text().find("qor_settings_evictions_total{reason=\"connection_bound\"} 3\n"), std::string::npos)
      << t.metrics.Text();
}

TEST(ConnectionTable, OneAddressHoldsAtMostItsBoundWithoutTouchingOthers) {
  Table t({seconds(10), seconds(30), 100, 2});
  auto& table = t.table;
  Pair headless, busy, newcomer, last, other, proxied1, proxied2, proxied3;
  t.Opened(headless, t0);
  table.HeadReceived(t.Opened(busy, t0));
  t.Opened(other, t0, "10.0.0.2");
  // The bound reached: the newcomer stops the one waiting for a head.
  table.HeadReceived(t.Opened(newcomer, t0 + seconds(1)));
  EXPECT_TRUE(headless.Stopped());
  // Both left are in requests: the next newcomer is stopped itself.
  t.Opened(last, t0 + seconds(2));
  EXPECT_TRUE(last.Stopped());
  EXPECT_FALSE(busy.Stopped());
  EXPECT_FALSE(newcomer.Stopped());
  EXPECT_FALSE(other.Stopped());
  // No address (a trusted proxy's connections): no bound.
  for (Pair* p : {&proxied1, &proxied2, &proxied3}) t.Opened(*p, t0, "");
  EXPECT_FALSE(proxied1.Stopped());
  EXPECT_NE(t.metrics.Text().find("qor_settings_evictions_total{reason=\"address_bound\"} 2\n"), std::string::npos)
      << t.metrics.Text();
}

TEST(ConnectionTable, AnIpv6ClientIsBoundByItsSlash64WhateverAddressesInItItUses) {
  Table t({seconds(10), seconds(30), 100, 2});
  Pair first, second, third, elsewhere;
  t.Opened(first, t0, "2001:db8:1:2::1");
  t.Opened(second, t0 + seconds(1), "2001:db8:1:2:ffff:ffff:ffff:fffe");
  t.Opened(elsewhere, t0 + seconds(1), "2001:db8:1:3::1");
  // A third address of the same /64 is the same client past its bound.
  t.Opened(third, t0 + seconds(2), "2001:db8:1:2:abcd::9");
  EXPECT_TRUE(first.Stopped());
  EXPECT_FALSE(second.Stopped());
  EXPECT_FALSE(third.Stopped());
  EXPECT_FALSE(elsewhere.Stopped());
}

TEST(ConnectionTable, CountsRequestsPerConnectionAndWaitsForTheOnesInProgress) {
  Table t({seconds(10), seconds(30), 100, 100});
  auto& table = t.table;
  Pair slow, quick;
  const auto slowOne = t.Opened(slow, t0);
  const auto quickOne = t.Opened(quick, t0);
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
