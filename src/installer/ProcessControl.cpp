/*
 * Finds or terminates processes by executable name by walking a Toolhelp snapshot, and switches
 * SeDebugPrivilege on or off in the current process token. ForEachProcess hands each snapshot
 * entry to a visitor until it answers false: FindProcessId stops at the first match, while
 * KillTask visits every process.
 */
#include "installer/ProcessControl.h"

#include <tlhelp32.h>

#include <functional>

#include "core/ProcessName.h"
#include "installer/win/UniqueAny.h"

using qor::win::unique_handle;
using qor::win::unique_hfile;

namespace {

// Walks a process snapshot until the visitor answers false.
void ForEachProcess(const std::function<bool(const PROCESSENTRY32W&)>& visit) {
  const unique_hfile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  // Without a snapshot no process is visited: FindProcessId answers 0 and KillTask 0.
  if (!snapshot) return;
  PROCESSENTRY32W entry{};
  // dwSize must be set before Process32FirstW, or the walk fails at once.
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    if (!visit(entry)) return;
  }
}

}  // namespace

DWORD FindProcessId(const std::wstring& ExeFileName) {
  DWORD id = 0;
  ForEachProcess([&](const PROCESSENTRY32W& entry) {
    // Answering true walks on; the first match's id is kept and the walk stops.
    if (!qor::ExeNameEquals(entry.szExeFile, ExeFileName)) return true;
    id = entry.th32ProcessID;
    return false;
  });
  return id;
}

int KillTask(const std::wstring& ExeFileName) {
  int result = 0;
  ForEachProcess([&](const PROCESSENTRY32W& entry) {
    if (qor::ExeNameOrFileNameEquals(entry.szExeFile, ExeFileName)) {
      const unique_handle process(::OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
      // Each match overwrites result, so only the last attempt counts; a process that cannot be
      // opened gives 0.
      result = process ? ::TerminateProcess(process.get(), 0) : 0;
    }
    return true;
  });
  return result;
}

bool EnablePrivilege(HANDLE hToken, const std::wstring& PrivName, bool bEnable) {
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  ::LookupPrivilegeValueW(nullptr, PrivName.c_str(), &privileges.Privileges[0].Luid);
  privileges.Privileges[0].Attributes = bEnable ? SE_PRIVILEGE_ENABLED : 0;
  ::SetLastError(ERROR_SUCCESS);
  ::AdjustTokenPrivileges(hToken, FALSE, &privileges, sizeof(privileges), nullptr, nullptr);
  // ERROR_NOT_ALL_ASSIGNED comes with a successful call when the token lacks it.
  return ::GetLastError() == ERROR_SUCCESS;
}

namespace {

bool SetDebugPrivilege(bool enable) {
  unique_handle token;
  // TOKEN_ADJUST_PRIVILEGES is the right AdjustTokenPrivileges needs; a token that cannot be
  // opened gives false.
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, token.put())) return false;
  return EnablePrivilege(token.get(), L"SeDebugPrivilege", enable);
}

}  // namespace

bool EnableDebugPrivilege() { return SetDebugPrivilege(true); }

bool DisableDebugPrivilege() { return SetDebugPrivilege(false); }
