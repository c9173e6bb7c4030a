#include "server/store/ChangeWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace qor::server {
namespace {

bool Settled(uint64_t count) { return count % 2 == 0; }

// Bytes (or an error, or the peer's close) wait on the descriptor.
bool Waiting(int fd) {
  pollfd probe{fd, POLLIN, 0};
  return poll(&probe, 1, 0) != 0;
}

}  // namespace

std::optional<uint64_t> DescriptorGeneration::Current() const {
  const uint64_t count = count_.load();
  if (!Settled(count)) return std::nullopt;
  return count;
}

std::optional<uint64_t> DescriptorGeneration::Current(int fd) const {
  const auto before = Current();
  if (!before || Waiting(fd)) return std::nullopt;
  // The descriptor may have been replaced while it was probed; the count
  // moved then.
  if (count_.load() != *before) return std::nullopt;
  return before;
}

void DescriptorGeneration::Unsettle() {
  if (Settled(count_.load())) count_.fetch_add(1);
}

void DescriptorGeneration::Settle() {
  if (!Settled(count_.load())) count_.fetch_add(1);
}

Wake::Wake() : event_(eventfd(0, EFD_CLOEXEC)) {
  if (!event_) throw std::runtime_error("cannot create a wake-up event");
}

void Wake::Signal() const {
  const uint64_t one = 1;
  [[maybe_unused]] const auto written = write(event_.Get(), &one, sizeof one);
}

bool Wake::WaitFor(int fd, int timeoutMs) const {
  pollfd fds[2] = {{event_.Get(), POLLIN, 0}, {fd, POLLIN, 0}};
  while (poll(fds, 2, timeoutMs) < 0 && errno == EINTR) {
  }
  return fds[0].revents == 0;
}

}  // namespace qor::server
