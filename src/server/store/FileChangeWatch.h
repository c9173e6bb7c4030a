#pragma once

#include <string>
#include <thread>
#include <vector>

#include "server/process/UniqueFd.h"
#include "server/store/ChangeWatch.h"

namespace qor::server {

// Sees writes to files (a SQLite database and its write-ahead log) by any
// process on this machine through inotify. The kernel queues a write's
// event before the writer's write call returns; a thread of the watch's own
// takes it in as soon as it is scheduled, so a commit is answered from
// memory no longer than that wake-up takes (microseconds on a quiet
// machine). A file that is removed, renamed or cannot be watched stops the
// watch for good: every lookup then reads the table.
class FileChangeWatch : public ChangeWatch {
 public:
  explicit FileChangeWatch(const std::vector<std::string>& paths);
  ~FileChangeWatch() override;

  std::optional<uint64_t> Generation() override { return generation_.Current(); }

 private:
  void Watch();
  // Reads every waiting event; false when one says a file is gone.
  bool Drain();

  UniqueFd events_;
  DescriptorGeneration generation_;
  Wake wake_;
  // Last: it stops before anything it uses goes away.
  std::thread thread_;
};

}  // namespace qor::server
