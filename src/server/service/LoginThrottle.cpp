#include "server/service/LoginThrottle.h"

#include <algorithm>

#include "server/http/AddressGroup.h"

namespace qor::server {
namespace {

// A record whose wait ended this long ago starts over at zero failures.
constexpr auto kForgetAfter = std::chrono::minutes(10);

}  // namespace

LoginThrottle::Clock::duration LoginThrottle::Wait(const std::string& client, Clock::time_point now) {
  const std::string address = AddressGroup(client);
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = records_.find(address);
  if (it == records_.end()) return Clock::duration::zero();
  if (now >= it->second.until + kForgetAfter) {
    records_.erase(it);
    return Clock::duration::zero();
  }
  return std::max(it->second.until - now, Clock::duration::zero());
}

void LoginThrottle::Failed(const std::string& client, Clock::time_point now) {
  const std::string address = AddressGroup(client);
  std::lock_guard<std::mutex> lock(mutex_);
  if (records_.size() >= kMaxAddresses && records_.find(address) == records_.end()) MakeRoom(now);
  Record& record = records_[address];
  ++record.failures;
  const int beyond = record.failures - kFreeFailures;
  if (beyond <= 0) {
    record.until = now;
    return;
  }
  const Clock::duration wait = std::chrono::seconds(1) * (1LL << std::min(beyond - 1, 30));
  record.until = now + std::min(wait, kLongestWait);
}

void LoginThrottle::MakeRoom(Clock::time_point now) {
  // Addresses that may try again already lose least by being forgotten; if
  // every one is still waiting, the one whose wait ends first goes.
  std::erase_if(records_, [now](const auto& entry) { return entry.second.until <= now; });
  if (records_.size() < kMaxAddresses) return;
  records_.erase(std::min_element(records_.begin(), records_.end(),
                                  [](const auto& a, const auto& b) { return a.second.until < b.second.until; }));
}

}  // namespace qor::server
