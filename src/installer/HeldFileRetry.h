#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "installer/win/QorWindows.h"

namespace qor::installer {

// Told the path of a file that another program holds, once per step, before
// the step waits for it.
using HeldFileReport = std::function<void(const std::wstring& path)>;

// Runs a file operation that answers like the Win32 call it wraps (FALSE and
// GetLastError on failure). A sharing violation or a denied access, as when a
// scanner or a closing program still holds the file, is tried again for about
// two seconds; what still fails then, and every other failure, throws Error
// "what path: system text (code)".
void RetryWhileHeld(std::wstring_view what, const std::wstring& path, const HeldFileReport& held,
                    const std::function<BOOL()>& operation);

// Replaces the wait between attempts (the UI thread's Delay, so the window
// stays painted); tests count the waits instead of sleeping. An empty
// function restores the Delay.
void SetRetryWaitForTesting(std::function<void(DWORD milliseconds)> wait);

}  // namespace qor::installer
