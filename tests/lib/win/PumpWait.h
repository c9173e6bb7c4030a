#pragma once

#include <chrono>
#include <functional>
#include <source_location>

namespace qor::test {

// The UI thread's waits: while they wait they handle the thread's messages,
// as the installer's own pump does, so its windows paint, take input and see
// what workers post. The condition is looked at right after each wake and
// before the pump takes anything out of the queue, so a condition may peek
// at what is waiting (a WM_TIMER that came due).

// Handles messages until the condition holds (true), or the limit has passed
// (false).
bool PumpUntil(std::chrono::milliseconds limit, const std::function<bool()>& condition);

// Handles messages until nothing waits in the thread's queue (nothing posted,
// no input, no paint due): what a call has queued for the thread's windows has
// then been handled. False when the queue did not empty within the limit.
bool PumpUntilIdle(std::chrono::milliseconds limit);

// A check that something does not happen: handles messages for the whole span
// and fails the test at the caller's line, naming `why`, if `happened` became
// true meanwhile. The span is how long it would take to happen if it did.
void ExpectQuietFor(std::chrono::milliseconds span, const char* why, const std::function<bool()>& happened,
                    std::source_location caller = std::source_location::current());

}  // namespace qor::test
