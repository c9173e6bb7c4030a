#include "server/store/FileChangeWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "server/process/LogText.h"

namespace qor::server {
namespace {

constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
// An overflow of the queue is only many changes; these end the watch.
constexpr uint32_t kGone = IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED;

}  // namespace

FileChangeWatch::FileChangeWatch(const std::vector<std::string>& paths)
    : events_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  for (const auto& path : paths) {
    if (!events_ || inotify_add_watch(events_.Get(), path.c_str(), kChanges) < 0) {
      LogLine("cannot watch " + path + " for changes (" + std::strerror(errno) + "): every lookup reads the database");
      generation_.Unsettle();
      return;
    }
  }
  thread_ = std::thread([this] { Watch(); });
}

FileChangeWatch::~FileChangeWatch() {
  if (!thread_.joinable()) return;
  wake_.Signal();
  thread_.join();
}

void FileChangeWatch::Watch() {
  while (wake_.WaitFor(events_.Get(), -1)) {
    generation_.Unsettle();
    // A watch that lost a file stays unsettled: the table is read from then on.
    if (!Drain()) return;
    generation_.Settle();
  }
}

bool FileChangeWatch::Drain() {
  alignas(inotify_event) char buffer[4096];
  bool watching = true;
  for (;;) {
    const ssize_t n = read(events_.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN: all read. Any other failure leaves the watch blind.
    if (n < 0) return watching && errno == EAGAIN;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & kGone) watching = false;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace qor::server
