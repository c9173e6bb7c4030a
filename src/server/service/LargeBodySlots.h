#pragma once

#include <atomic>
#include <cstddef>

namespace qor::server {

// Request bodies past kSmallBytes (decoded) each need one of a fixed number
// of slots, so what bodies hold at once stays bounded however many
// connections send them: the installer's lookups are a few hundred bytes and
// never need one.
class LargeBodySlots {
 public:
  static constexpr size_t kSmallBytes = 16 * 1024;

  explicit LargeBodySlots(int count) : free_(count) {}
  LargeBodySlots(const LargeBodySlots&) = delete;
  LargeBodySlots& operator=(const LargeBodySlots&) = delete;

  // A slot, or false when all are taken.
  bool TryTake() {
    int free = free_.load();
    while (free > 0) {
      if (free_.compare_exchange_weak(free, free - 1)) return true;
    }
    return false;
  }
  void Give() { ++free_; }

 private:
  std::atomic<int> free_;
};

}  // namespace qor::server
