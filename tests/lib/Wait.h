#pragma once

#include <chrono>
#include <functional>

namespace qor::test {

// How often a wait looks at its condition.
inline constexpr std::chrono::milliseconds kWaitInterval{15};

// Looks at the condition every kWaitInterval until it holds or the limit has
// passed; whether it held. What only a later look can see (a port printed, a
// log line written, a window shown, a process listed) is waited for this way,
// never by a pause. It sleeps between looks and handles no messages: for a
// thread that owns no window, or one whose windows may wait meanwhile.
bool WaitUntil(std::chrono::milliseconds limit, const std::function<bool()>& condition);

}  // namespace qor::test
