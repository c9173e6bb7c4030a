#pragma once

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/process/Metrics.h"
#include "server/process/UniqueFd.h"

namespace qor::server {

// The open connections of the HTTP layer, what each is waiting for and since
// when. A connection is stopped by shutting its socket down, never by closing
// it: the HTTP layer then reads the end of the stream and closes the socket
// itself. The table shuts down through a duplicate descriptor of its own, so
// whatever order the layer closes and reports in, the table never touches a
// descriptor number that may already belong to another connection.
//
// Whenever room must be made, a connection that has not sent a whole head
// (idle, trickling, or kept alive between requests) goes before any request
// in progress: a flood of new connections costs the flooder's own idle ones.
class ConnectionTable {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    // From the connection's start or its previous answer to the end of the
    // next request head; also how long a kept-alive connection may idle.
    Clock::duration head = std::chrono::seconds(10);
    // From the same start to the end of the answer.
    Clock::duration request = std::chrono::seconds(30);
    // Beyond this many open connections, the one waiting longest for a head
    // (else the oldest request) is stopped to make room for the newest, so
    // the table never fills up with idle ones.
    size_t roomFor = 896;
    // Open connections per client address (an IPv6 one's /64), at most: a newcomer past it
    // stops that address's connection waiting longest for a head, and is
    // itself stopped when every one of them is in a request.
    size_t perAddress = 64;
  };

  struct Entry {
    UniqueFd socket;  // a duplicate; invalid when none could be made (the layer's own idle time-out still applies)
    Clock::time_point since;  // when it began waiting for a head, or its request began
    bool inRequest = false;   // the head is in and the answer is not complete
    bool stopped = false;     // shut down, not yet closed by the HTTP layer
    int requests = 0;         // heads received on this connection
    std::string address;      // the AddressGroup it counts against; empty: none
  };
  using Handle = std::list<Entry>::iterator;

  ConnectionTable(const Limits& limits, Metrics& metrics) : limits_(limits), metrics_(metrics) {}

  // A new connection from `peer` (empty: exempt from the per-address
  // bound, as a trusted proxy is), counted under its AddressGroup.
  Handle Opened(int socket, const std::string& peer, Clock::time_point now);
  // The head of a request is in; the number of requests on this connection so far.
  int HeadReceived(Handle connection);
  void Answered(Handle connection, Clock::time_point now);
  void Closed(Handle connection);

  // Stops every connection past its deadline.
  void StopOverdue(Clock::time_point now);
  // Waits until no request is in progress or the deadline passes; whether none is.
  bool WaitForRequests(Clock::time_point deadline);

 private:
  void Stop(Entry& entry, Metrics::Eviction why);
  // Takes a connection out of the counts, when it is stopped or closed.
  void Forget(const Entry& entry);
  // The running connection that has waited longest, of `address` only when
  // not empty; one waiting for a head before any in a request, and only
  // those when `headlessOnly`. end() when there is none.
  Handle Victim(const std::string& address, bool headlessOnly);

  const Limits limits_;
  Metrics& metrics_;
  std::mutex mutex_;
  std::condition_variable requestEnded_;
  std::list<Entry> entries_;
  size_t running_ = 0;                                  // entries not stopped
  size_t inProgress_ = 0;                               // entries in a request and not stopped
  std::unordered_map<std::string, size_t> perAddress_;  // entries not stopped, by address
};

}  // namespace qor::server
