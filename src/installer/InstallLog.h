#pragma once

#include <string>
#include <string_view>

#include "core/LogFormat.h"
#include "installer/win/CriticalSection.h"

namespace qor::installer {

// One call of the install log, in its fixed order: pump the UI thread's
// messages, stop when logging is off, sleep 10 ms, then under the log lock
// append one line to the day's file under exeFolder. Never raises; every
// failure loses the line silently.
void WriteInstallLog(const std::wstring& exeFolder, std::wstring_view msg) noexcept;

// A second file that gets every line as the day's file does (/LOG=), the
// same bytes appended; empty for none. Set once at start-up, before the
// first line: the file is opened then and held until the process ends. One
// that cannot be opened, or is not a plain file of its own (a link, a second
// name of another file), gets nothing.
void SetInstallLogCopy(const std::wstring& path);

// Whether lines are written: off until the settings module switches it on at
// start-up. Nothing switches it off again, so the wizard's and the module's
// teardown still log.
void SetInstallLogging(bool on) noexcept;
bool InstallLogging() noexcept;

// The lock every line is written under. The log owns it, made on first use
// and kept until the process ends: whatever is torn down before, a line
// written then still finds it.
win::CriticalSection& InstallLogLock();

// The clock the log reads; tests replace it to cross midnight.
using LogClock = LocalTime (*)();
LocalTime LocalClock();
// nullptr restores the local clock.
void SetLogClockForTesting(LogClock clock);

}  // namespace qor::installer
