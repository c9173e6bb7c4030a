#pragma once

#include <chrono>
#include <functional>

namespace qor::test {

// Looks at the condition every 10 ms until it holds or the limit has passed;
// whether it held. What only a later look can see (a port printed, a log
// line written, a cache refreshed) is waited for this way, never by a pause.
bool PollUntil(std::chrono::milliseconds limit, const std::function<bool()>& condition);

}  // namespace qor::test
