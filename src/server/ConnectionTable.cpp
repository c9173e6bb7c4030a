/*
 * Tracks each open connection's deadlines and keeps two counts under one mutex: running_ counts
 * entries not stopped, and inProgress_ counts those also in a request. The HTTP layer calls
 * Opened, then HeadReceived and Answered for each request, and finally Closed, which erases the
 * entry. Stop takes an entry out of both counts as it shuts the socket, so Closed on a stopped
 * entry only erases it.
 */
#include "server/ConnectionTable.h"

#include <fcntl.h>
#include <sys/socket.h>

namespace qor::server {

ConnectionTable::Handle ConnectionTable::Opened(int socket, Clock::time_point now) {
  // The duplicate is made before the lock is taken, and CLOEXEC keeps it out of child processes.
  UniqueFd own(fcntl(socket, F_DUPFD_CLOEXEC, 0));
  std::lock_guard<std::mutex> lock(mutex_);
  // At the limit, the oldest running entry is stopped before the new one is counted: with roomFor
  // 896 and 896 running, one stops, leaving 895, and the new one makes 896 again.
  if (running_ >= limits_.roomFor) {
    // Connections that do their work promptly are gone within milliseconds;
    // the one that has waited longest is the likeliest to be idle or slow.
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (!it->stopped && (oldest == entries_.end() || it->since < oldest->since)) oldest = it;
    }
    if (oldest != entries_.end()) Stop(*oldest);
  }
  ++running_;
  return entries_.insert(entries_.end(), Entry{std::move(own), now});
}

int ConnectionTable::HeadReceived(Handle connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A head on a stopped connection is counted in requests only, because Forget has already taken
  // that entry out of inProgress_.
  if (!connection->stopped && !connection->inRequest) ++inProgress_;
  connection->inRequest = true;
  return ++connection->requests;
}

void ConnectionTable::Answered(Handle connection, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!connection->stopped && connection->inRequest) --inProgress_;
  connection->inRequest = false;
  // Resetting since makes the next head deadline count from this answer.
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
    const auto deadline = entry.since + (entry.inRequest ? limits_.request : limits_.head);
    if (now >= deadline) Stop(entry);
  }
  requestEnded_.notify_all();
}

bool ConnectionTable::WaitForRequests(Clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is checked again on each notify from Answered, Closed and StopOverdue, and also
  // when the deadline passes.
  return requestEnded_.wait_until(lock, deadline, [this] { return inProgress_ == 0; });
}

void ConnectionTable::Stop(Entry& entry) {
  if (entry.socket) shutdown(entry.socket.Get(), SHUT_RDWR);
  entry.stopped = true;
  Forget(entry);
}

void ConnectionTable::Forget(const Entry& entry) {
  --running_;
  if (entry.inRequest) --inProgress_;
}

}  // namespace qor::server
