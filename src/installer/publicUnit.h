#pragma once

#include <string>

#include "installer/win/QorWindows.h"

// Shared routines of the installer: the administrator test, and (with the
// install procedure) the uninstall entry, the WOW64 test and COM registration.

// True when the Administrators group is present and enabled in the token of
// the calling thread (or of the process when the thread has none).
bool GetProcessIsAdmin();

// True when the calling thread (or the process) runs as LocalSystem, as
// deployment tools start programs: no merchant is behind that account.
bool RunsAsLocalSystem();

// Writes the uninstall entry aAPPName under HKEY_LOCAL_MACHINE's Uninstall key
// (the Wow6432Node path when IsWin64): "UninstallString" = aUnSetupFile in
// quotes, "DisplayIcon" = aSetupFile as it is (an icon path is never run), the
// display name, the publisher and the product's web address aURLInfoAbout, in
// this order. Raises on the first failure, with the system's text.
void RegisterUnSetup(const std::wstring& aAPPName, const std::wstring& aSetupFile, const std::wstring& aUnSetupFile,
                     const std::wstring& aURLInfoAbout);

// The string value name of the uninstall entry aAPPName, as RegisterUnSetup
// wrote it; empty when there is none.
std::wstring ReadUnSetupValue(const std::wstring& aAPPName, const wchar_t* name);

// Points RegisterUnSetup and ReadUnSetupValue at another list key (a path under HKEY_LOCAL_MACHINE
// ending in a backslash), so that tests can make the write fail for real;
// nullptr restores the system's list.
void SetUninstallListForTesting(const wchar_t* path);

// True when this 32-bit process runs under WOW64 on an x64 or Itanium system.
bool IsWin64();

// Loads the library by its full path (LoadLibraryByFullPath: never a search
// of the current folder or PATH) and calls its DllRegisterServer once. A
// relative path fails to load. True when the entry
// was found and called, whatever HRESULT it returned; the library is freed.
// outcome, when given, receives the entry's HRESULT, or the failure to load
// the library or find the entry as an HRESULT.
bool RegisterDllServer(const std::wstring& FileName, HRESULT* outcome = nullptr);
