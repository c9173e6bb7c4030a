#pragma once

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>

#include "server/UniqueFd.h"

namespace qor::server {

// The open connections of the HTTP layer, what each is waiting for and since
// when. A connection is stopped by shutting its socket down, never by closing
// it: the HTTP layer then reads the end of the stream and closes the socket
// itself. The table shuts down through a duplicate descriptor of its own, so
// whatever order the layer closes and reports in, the table never touches a
// descriptor number that may already belong to another connection.
class ConnectionTable {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    // From the connection's start or its previous answer to the end of the
    // next request head; also how long a kept-alive connection may idle.
    Clock::duration head = std::chrono::seconds(10);
    // From the same start to the end of the answer.
    Clock::duration request = std::chrono::seconds(30);
    // Beyond this many open connections, the oldest is stopped to make room
    // for the newest, so the table never fills up with idle ones.
    size_t roomFor = 896;
  };

  struct Entry {
    UniqueFd socket;  // a duplicate; invalid when none could be made (the layer's own idle time-out still applies)
    Clock::time_point since;  // when it began waiting for a head, or its request began
    bool inRequest = false;   // the head is in and the answer is not complete
    bool stopped = false;     // shut down, not yet closed by the HTTP layer
    int requests = 0;         // heads received on this connection
  };
  using Handle = std::list<Entry>::iterator;

  explicit ConnectionTable(const Limits& limits) : limits_(limits) {}

  Handle Opened(int socket, Clock::time_point now);
  // The head of a request is in; the number of requests on this connection so far.
  int HeadReceived(Handle connection);
  void Answered(Handle connection, Clock::time_point now);
  void Closed(Handle connection);

  // Stops every connection past its deadline.
  void StopOverdue(Clock::time_point now);
  // Waits until no request is in progress or the deadline passes; whether none is.
  bool WaitForRequests(Clock::time_point deadline);

 private:
  void Stop(Entry& entry);
  // Takes a connection out of the counts, when it is stopped or closed.
  void Forget(const Entry& entry);

  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable requestEnded_;
  std::list<Entry> entries_;
  size_t running_ = 0;     // entries not stopped
  size_t inProgress_ = 0;  // entries in a request and not stopped
};

}  // namespace qor::server
