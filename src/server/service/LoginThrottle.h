#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qor::server {

// Slows down password guessing per client address (an IPv6 client's /64,
// see AddressGroup). The first kFreeFailures
// wrong passwords in a row cost nothing (an operator mistyping, an
// installer built with an old password); after that each failure makes the
// address wait before its next credentials are even checked, 1 s doubling
// up to kLongestWait. Only wrong passwords are counted and slowed: a right
// one is served at once and leaves the count as it is, so a guesser sharing
// an address with real clients gains nothing from their successes. Other
// addresses never wait; an address quiet for ten minutes after its wait
// starts over. The table is bounded: quiet addresses are forgotten first.
class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kFreeFailures = 8;
  static constexpr Clock::duration kLongestWait = std::chrono::seconds(16);
  static constexpr size_t kMaxAddresses = 16384;

  // How long the address must still wait; zero when its credentials may be
  // checked now.
  Clock::duration Wait(const std::string& client, Clock::time_point now);
  void Failed(const std::string& client, Clock::time_point now);

 private:
  struct Record {
    int failures = 0;
    Clock::time_point until;  // no check before this
  };
  void MakeRoom(Clock::time_point now);

  std::mutex mutex_;
  std::unordered_map<std::string, Record> records_;
};

}  // namespace qor::server
