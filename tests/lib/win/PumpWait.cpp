/*
 * Waits that keep the calling thread's queue moving. PumpUntil looks at the condition first. On a
 * false look with time left, it handles waiting messages and then sleeps until input arrives or
 * kWaitInterval passes. PumpUntilIdle and ExpectQuietFor are PumpUntil with a fixed condition or
 * with the verdict reversed.
 */
#include "lib/win/PumpWait.h"

#include <gtest/gtest.h>

#include "installer/win/MessagePump.h"
#include "installer/win/QorWindows.h"
#include "lib/Wait.h"

namespace qor::test {
namespace {

// Handles what waits, then sleeps on the queue until a message arrives or the
// wait interval has passed.
void PumpOnce() {
  qor::win::ProcessMessages();
  ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(kWaitInterval.count()), QS_ALLINPUT);
}

}  // namespace

bool PumpUntil(std::chrono::milliseconds limit, const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    PumpOnce();
  }
  return true;
}

bool PumpUntilIdle(std::chrono::milliseconds limit) {
  // HIWORD of GetQueueStatus is the set of QS_ALLINPUT kinds now in the queue, and zero means
  // nothing waits.
  return PumpUntil(limit, [] { return HIWORD(::GetQueueStatus(QS_ALLINPUT)) == 0; });
}

void ExpectQuietFor(std::chrono::milliseconds span, const char* why, const std::function<bool()>& happened,
                    std::source_location caller) {
  const auto start = std::chrono::steady_clock::now();
  // A true result means happened held before the span ran out. The elapsed time is reported so the
  // failure shows how soon it happened.
  if (PumpUntil(span, happened)) {
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ADD_FAILURE_AT(caller.file_name(), static_cast<int>(caller.line()))
        << "expected quiet for " << span.count() << " ms, but after " << after.count() << " ms: " << why;
  }
}

}  // namespace qor::test
