#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "server/process/UniqueFd.h"

namespace qor::server {

// Tells a cache in front of an option table whether rows it read may have
// changed since. Every method may be called from any thread at once.
class ChangeWatch {
 public:
  virtual ~ChangeWatch() = default;

  // A number that moves on every change the watch sees: rows read while it
  // held one value are current for as long as it holds that value. Nothing
  // while the watch cannot tell (not watching, or a change is on its way
  // in): the table is then to be read.
  virtual std::optional<uint64_t> Generation() = 0;
};

// The generation of a watch whose changes arrive as bytes on a descriptor
// (a notification on a database connection, an inotify event). One thread
// takes them in, and the count is odd while it does, so a reader never pairs
// a count with the state before the change being taken in.
class DescriptorGeneration {
 public:
  // Nothing while changes are being taken in, or the watch has stopped
  // (Unsettle without Settle).
  std::optional<uint64_t> Current() const;
  // As Current, and nothing either while bytes wait on `fd`: a reader that
  // must not answer from before a change already on its way in.
  std::optional<uint64_t> Current(int fd) const;
  // Before taking changes in, and when the watch stops.
  void Unsettle();
  // Once they are in.
  void Settle();

 private:
  std::atomic<uint64_t> count_{0};
};

// What wakes a watch's thread to stop: an eventfd.
class Wake {
 public:
  Wake();
  void Signal() const;
  // Waits until bytes wait on `fd` (none: only the wake-up counts) or
  // `timeoutMs` passes (-1: no limit); false once signalled.
  bool WaitFor(int fd, int timeoutMs) const;

 private:
  UniqueFd event_;
};

}  // namespace qor::server
