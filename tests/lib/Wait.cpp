/*
 * Polls condition and tests the deadline only after a false look, so a condition already true
 * returns true even with a zero limit.
 */
#include "lib/Wait.h"

#include <thread>

namespace qor::test {

bool WaitUntil(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kWaitInterval);
  }
  return true;
}

}  // namespace qor::test
