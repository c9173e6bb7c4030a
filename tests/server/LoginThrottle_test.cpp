/*
 * Tests LoginThrottle, where Failed records a failed login for a client and Wait tells how long
 * that client must still hold off at a given time. Explicit time points make the doubling, the
 * expiry and the forgetting traceable step by step. IPv6 clients are keyed by their /64, and
 * IPv4-mapped addresses by their IPv4 form.
 */
#include "server/service/LoginThrottle.h"

#include <gtest/gtest.h>

namespace {

using qor::server::LoginThrottle;
using std::chrono::seconds;
using Clock = LoginThrottle::Clock;

TEST(LoginThrottle, WaitsStartAfterTheFreeFailuresAndDoubleUpToTheLongest) {
  LoginThrottle throttle;
  const Clock::time_point start{};
  Clock::time_point now = start;
  for (int i = 0; i < LoginThrottle::kFreeFailures; ++i) {
    EXPECT_EQ(throttle.Wait("10.0.0.1", now), Clock::duration::zero()) << i;
    throttle.Failed("10.0.0.1", now);
  }
  EXPECT_EQ(throttle.Wait("10.0.0.1", now), Clock::duration::zero());
  // Each further failure, made as soon as allowed, doubles the next wait.
  const std::chrono::milliseconds expected[] = {seconds(1), seconds(2),  seconds(4),
                                                seconds(8), seconds(16), seconds(16)};
  // The waits run 1, 2, 4, 8 and 16 s, then stay at 16 s. Waiting out each one in full before
  // failing again keeps the sequence exact.
  for (const auto wait : expected) {
    throttle.Failed("10.0.0.1", now);
    EXPECT_EQ(throttle.Wait("10.0.0.1", now), wait);
    EXPECT_EQ(throttle.Wait("10.0.0.1", now + wait / 2), wait / 2);
    EXPECT_EQ(throttle.Wait("10.0.0.2", now), Clock::duration::zero()) << "another address never waits";
    now += wait;
    EXPECT_EQ(throttle.Wait("10.0.0.1", now), Clock::duration::zero());
  }
}

TEST(LoginThrottle, OnlyALongQuietClearsTheAddress) {
  LoginThrottle throttle;
  const Clock::time_point start{};
  // kFreeFailures+1 failures at the same instant start a wait.
  for (int i = 0; i <= LoginThrottle::kFreeFailures; ++i) throttle.Failed("b", start);
  ASSERT_GT(throttle.Wait("b", start), Clock::duration::zero());
  // Nine minutes after its wait ended, one more failure waits again.
  const auto soon = start + std::chrono::minutes(9);
  // The wait is over after nine minutes, but the count is kept, so a single further failure waits
  // at once.
  EXPECT_EQ(throttle.Wait("b", soon), Clock::duration::zero());
  throttle.Failed("b", soon);
  EXPECT_GT(throttle.Wait("b", soon), Clock::duration::zero());

  // Quiet for an hour after its wait ended, it starts over.
  const auto later = soon + std::chrono::hours(1);
  // After an hour of quiet, the count starts over: the next failure is one of the free ones again.
  EXPECT_EQ(throttle.Wait("b", later), Clock::duration::zero());
  throttle.Failed("b", later);
  EXPECT_EQ(throttle.Wait("b", later), Clock::duration::zero());
}

TEST(LoginThrottle, AnIpv6GuesserWaitsAsOneClientAcrossItsSlash64) {
  LoginThrottle throttle;
  const Clock::time_point now{};
  // Each guess from another address of the same /64.
  for (int i = 0; i <= LoginThrottle::kFreeFailures; ++i)
    throttle.Failed("2001:db8:7:7::" + std::to_string(i + 1), now);
  // Failures from kFreeFailures+1 different addresses add up under one /64 to the first 1 s wait.
  EXPECT_EQ(throttle.Wait("2001:db8:7:7:dead:beef:0:1", now), seconds(1));
  EXPECT_EQ(throttle.Wait("2001:db8:7:8::1", now), Clock::duration::zero()) << "the next /64 is another client";
  // IPv4 stays per address, also written as IPv6.
  for (int i = 0; i <= LoginThrottle::kFreeFailures; ++i) throttle.Failed("::ffff:10.0.0.1", now);
  EXPECT_EQ(throttle.Wait("10.0.0.1", now), seconds(1));
  EXPECT_EQ(throttle.Wait("10.0.0.2", now), Clock::duration::zero());
}

TEST(LoginThrottle, AFullTableForgetsAddressesThatMayTryAgainFirst) {
  LoginThrottle throttle;
  const Clock::time_point start{};
  for (int i = 0; i <= LoginThrottle::kFreeFailures; ++i) throttle.Failed("waiting", start);
  // "waiting" plus free-1 to free-(kMaxAddresses-1) fill the table exactly. The newcomer must push
  // one out, and the entry still waiting survives.
  for (size_t i = 1; i < LoginThrottle::kMaxAddresses; ++i) throttle.Failed("free-" + std::to_string(i), start);
  throttle.Failed("newcomer", start);
  EXPECT_GT(throttle.Wait("waiting", start), Clock::duration::zero());
}

}  // namespace
