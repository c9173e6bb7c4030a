#include "server/ChangeWatch.h"

#include <poll.h>

namespace qor::server {
namespace {

bool Settled(uint64_t count) { return count % 2 == 0; }

// Bytes (or an error, or the peer's close) wait on the descriptor.
bool Waiting(int fd) {
  pollfd probe{fd, POLLIN, 0};
  return poll(&probe, 1, 0) != 0;
}

}  // namespace

std::optional<uint64_t> DescriptorGeneration::Current(int fd) const {
  const uint64_t before = count_.load();
  if (!Settled(before) || Waiting(fd)) return std::nullopt;
  // The descriptor may have been replaced while it was probed; the count
  // moved then.
  if (count_.load() != before) return std::nullopt;
  return before;
}

void DescriptorGeneration::Unsettle() {
  if (Settled(count_.load())) count_.fetch_add(1);
}

void DescriptorGeneration::Settle() {
  if (!Settled(count_.load())) count_.fetch_add(1);
}

}  // namespace qor::server
