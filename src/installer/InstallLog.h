#pragma once

#include <string>
#include <string_view>

#include "core/LogFormat.h"

namespace qor::installer {

// One call of the install log, in its fixed order: pump the UI thread's
// messages, stop when logging is off, sleep 10 ms, then under the log lock
// append one line to the day's file under exeFolder. Never raises; every
// failure loses the line silently.
void WriteInstallLog(const std::wstring& exeFolder, std::wstring_view msg) noexcept;

// The clock the log reads; tests replace it to cross midnight.
using LogClock = LocalTime (*)();
LocalTime LocalClock();
// nullptr restores the local clock.
void SetLogClockForTesting(LogClock clock);

}  // namespace qor::installer
