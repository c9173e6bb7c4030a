/*
 * Keeps every open connection in a list guarded by one mutex, with counts of running entries,
 * entries in a request, and entries per address group. The HTTP layer calls Opened once, then
 * HeadReceived and Answered for each request, then Closed once; StopOverdue and WaitForRequests
 * run from other threads. Stop takes an entry out of the counts at once, so Closed only forgets
 * entries that are not already stopped, and a count is never taken twice.
 */
#include "server/http/ConnectionTable.h"

#include <fcntl.h>
#include <sys/socket.h>

#include "server/http/AddressGroup.h"

namespace qor::server {

ConnectionTable::Handle ConnectionTable::Opened(int socket, const std::string& peer, Clock::time_point now) {
  const std::string address = peer.empty() ? std::string() : AddressGroup(peer);
  // The duplicate is made before taking the lock; if fcntl fails, the entry holds an invalid
  // descriptor and Stop skips the shutdown.
  UniqueFd own(fcntl(socket, F_DUPFD_CLOEXEC, 0));
  std::lock_guard<std::mutex> lock(mutex_);
  bool refused = false;
  if (!address.empty() && perAddress_[address] >= limits_.perAddress) {
    // The newcomer has not sent its head either, and is the most recent: it
    // goes only when every other connection of its address is in a request.
    const auto victim = Victim(address, /*headlessOnly=*/true);
    if (victim != entries_.end()) {
      Stop(*victim, Metrics::Eviction::kAddressBound);
    } else {
      refused = true;
    }
  }
  // An address-bound eviction just above has already lowered running_ through Forget, so this
  // check sees the room that eviction made.
  if (!refused && running_ >= limits_.roomFor) {
    // Connections that do their work promptly are gone within milliseconds;
    // the one that has waited longest is the likeliest to be idle or slow.
    const auto victim = Victim({}, /*headlessOnly=*/false);
    if (victim != entries_.end()) Stop(*victim, Metrics::Eviction::kConnectionBound);
  }
  const auto entry = entries_.insert(entries_.end(), Entry{std::move(own), now, false, false, 0, address});
  ++running_;
  if (!address.empty()) ++perAddress_[address];
  // A refused newcomer is still inserted and counted, then stopped at once, so the caller gets a
  // valid handle and Closed can later erase it.
  if (refused) Stop(*entry, Metrics::Eviction::kAddressBound);
  return entry;
}

int ConnectionTable::HeadReceived(Handle connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A stopped entry was already taken out of inProgress_, and one already in a request was counted
  // before, so neither is counted again.
  if (!connection->stopped && !connection->inRequest) ++inProgress_;
  connection->inRequest = true;
  return ++connection->requests;
}

void ConnectionTable::Answered(Handle connection, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!connection->stopped && connection->inRequest) --inProgress_;
  connection->inRequest = false;
  connection->since = now;
  requestEnded_.notify_all();
}

void ConnectionTable::Closed(Handle connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!connection->stopped) Forget(*connection);
  entries_.erase(connection);
  requestEnded_.notify_all();
}

void ConnectionTable::StopOverdue(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : entries_) {
    if (entry.stopped) continue;
    // Both deadlines run from since, which Answered resets, so a kept-alive connection gets a
    // fresh head window after each answer.
    const auto deadline = entry.since + (entry.inRequest ? limits_.request : limits_.head);
    if (now >= deadline) Stop(entry, Metrics::Eviction::kDeadline);
  }
  requestEnded_.notify_all();
}

bool ConnectionTable::WaitForRequests(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  return requestEnded_.wait_until(lock, deadline, [this] { return inProgress_ == 0; });
}

ConnectionTable::Handle ConnectionTable::Victim(const std::string& address, bool headlessOnly) {
  auto headless = entries_.end(), inRequest = entries_.end();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->stopped || (!address.empty() && it->address != address)) continue;
    auto& oldest = it->inRequest ? inRequest : headless;
    if (oldest == entries_.end() || it->since < oldest->since) oldest = it;
  }
  // With no headless entry, headlessOnly true yields end(), while false falls back to the oldest
  // entry in a request.
  return headless != entries_.end() || headlessOnly ? headless : inRequest;
}

void ConnectionTable::Stop(Entry& entry, Metrics::Eviction why) {
  if (entry.socket) shutdown(entry.socket.Get(), SHUT_RDWR);
  entry.stopped = true;
  Forget(entry);
  metrics_.Evicted(why);
}

void ConnectionTable::Forget(const Entry& entry) {
  --running_;
  if (entry.inRequest) --inProgress_;
  if (entry.address.empty()) return;
  const auto count = perAddress_.find(entry.address);
  // Erasing at zero keeps the map limited to addresses that still have running connections.
  if (--count->second == 0) perAddress_.erase(count);
}

}  // namespace qor::server
