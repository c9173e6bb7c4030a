#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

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
// (a notification on a database connection, an inotify event). One thread at
// a time takes them in, and the count is odd while it does, so a reader
// never pairs a count with the state before the change it is taking in.
class DescriptorGeneration {
 public:
  // Nothing while changes are being taken in, while the watch has stopped
  // (Unsettle without Settle), or while bytes wait on `fd`.
  std::optional<uint64_t> Current(int fd) const;
  // Before taking changes in, and when the watch stops.
  void Unsettle();
  // Once they are in.
  void Settle();

 private:
  std::atomic<uint64_t> count_{0};
};

}  // namespace qor::server
