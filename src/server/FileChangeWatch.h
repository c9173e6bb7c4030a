#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "server/ChangeWatch.h"
#include "server/UniqueFd.h"

namespace qor::server {

// Sees writes to files (a SQLite database and its write-ahead log) by any
// process on this machine through inotify. A write is queued as an event
// before the writer's write call returns, and a lookup that finds an event
// waiting reads the table, so a commit is seen by every lookup that starts
// after it. A file that is removed, renamed or cannot be watched stops the
// watch for good: every lookup then reads the table.
class FileChangeWatch : public ChangeWatch {
 public:
  explicit FileChangeWatch(const std::vector<std::string>& paths);

  std::optional<uint64_t> Generation() override;

 private:
  // Reads every waiting event; false when one says a file is gone.
  bool Drain();
  void Stop();

  UniqueFd events_;
  std::mutex draining_;
  DescriptorGeneration generation_;
  std::atomic<bool> stopped_{false};
};

}  // namespace qor::server
