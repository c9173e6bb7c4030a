#pragma once

#include <string>

#include "installer/win/QorWindows.h"

// Process and privilege routines: the installation looks for the running
// client and ends it with them before the client's files are replaced.

// The id of the first process whose executable name equals ExeFileName
// (letters a to z compared without case), 0 when none.
DWORD FindProcessId(const std::wstring& ExeFileName);

// Terminates every process whose executable name (its file-name part first,
// then the whole name) equals ExeFileName; answers the result of the last
// attempt, 0 when nothing matched.
int KillTask(const std::wstring& ExeFileName);

// Enables or disables one privilege in the token; True when no error was left.
bool EnablePrivilege(HANDLE hToken, const std::wstring& PrivName, bool bEnable);

// Enables SeDebugPrivilege in the process token.
bool EnableDebugPrivilege();

// Disables it again once the processes it was needed for are gone: a process
// started later (the client) would inherit it enabled.
bool DisableDebugPrivilege();
