#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qor::server {

// One T for each thread that asks, made on its first request and kept until
// the object goes away. The HTTP layer's threads live as long as the server,
// so each keeps one database connection and no two threads share one.
template <typename T>
class PerThread {
 public:
  explicit PerThread(std::function<std::unique_ptr<T>()> make) : make_(std::move(make)) {}

  T& Mine() {
    const auto self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [owner, item] : items_) {
      if (owner == self) return *item;
    }
    items_.emplace_back(self, make_());
    return *items_.back().second;
  }

 private:
  std::function<std::unique_ptr<T>()> make_;
  std::mutex mutex_;
  std::vector<std::pair<std::thread::id, std::unique_ptr<T>>> items_;
};

}  // namespace qor::server
