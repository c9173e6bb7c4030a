/*
 * Windows helpers for the installer. Token queries tell whether the caller is LocalSystem or has
 * an enabled Administrators group, and entries looked up at run time in kernel32 tell whether the
 * process runs under WOW64. Both RegisterUnSetup and ReadUnSetupValue reach the uninstall entry
 * under HKEY_LOCAL_MACHINE through one path builder, which follows IsWin64 unless a test has set
 * another list key. RegisterDllServer makes a library's COM self-registration call. Registry
 * writes raise on failure, while the queries answer false or empty.
 */
#include "installer/publicUnit.h"

#include <vector>

#include "installer/win/Error.h"
#include "installer/win/SystemLibraries.h"
#include "installer/win/UniqueAny.h"

using qor::win::EntryOf;
using qor::win::unique_handle;
using qor::win::unique_hkey;
using qor::win::unique_hmodule;
using qor::win::unique_sid;

namespace {

constexpr wchar_t kUninstallPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr wchar_t kUninstallPathWow64[] = L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Null means the system's own list.
const wchar_t* uninstallListForTesting = nullptr;

void WriteString(HKEY key, const wchar_t* name, const std::wstring& value) {
  // The size counts the terminating null: "abc" is written as 4 wchar_t, 8 bytes.
  const LSTATUS rc = ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS) qor::win::ThrowWin32(std::wstring(L"无法写入注册表值 ") + name, static_cast<DWORD>(rc));
}

// A path as a command line: quoted, so that a reader that splits at blanks
// cannot start "C:\Program.exe" for "C:\Program Files\...".
std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

unique_handle OpenQueryToken() {
  unique_handle token;
  // The thread token is used while the thread impersonates; TRUE checks the access to it against
  // the process's identity.
  if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put())) return token;
  // Only ERROR_NO_TOKEN, a thread not impersonating, falls back to the process token; any other
  // failure answers an empty handle.
  if (::GetLastError() != ERROR_NO_TOKEN) return {};
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  return token;
}

// The token's groups, however many there are: asks for the size first, so a
// long group list is read whole instead of being taken as "no administrator".
std::vector<BYTE> ReadTokenGroups(HANDLE token) {
  std::vector<BYTE> buffer(1024);
  DWORD needed = 0;
  // At most four tries, each with the size the previous one asked for, since the group list may
  // grow between calls.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (::GetTokenInformation(token, TokenGroups, buffer.data(), static_cast<DWORD>(buffer.size()), &needed))
      return buffer;
    // A failure that does not ask for more room gives up with an empty buffer.
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size()) return {};
    buffer.resize(needed);
  }
  return {};
}

}  // namespace

bool RunsAsLocalSystem() {
  const unique_handle token = OpenQueryToken();
  if (!token) return false;
  // A TOKEN_USER and the longest SID it can point to.
  std::vector<BYTE> buffer(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE);
  DWORD needed = 0;
  // A failed query answers false, as for any other account.
  if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &needed))
    return false;
  return ::IsWellKnownSid(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid, WinLocalSystemSid) != FALSE;
}

bool GetProcessIsAdmin() {
  std::vector<BYTE> groupsBuffer;
  {
    const unique_handle token = OpenQueryToken();
    if (!token) return false;
    groupsBuffer = ReadTokenGroups(token.get());
  }
  if (groupsBuffer.empty()) return false;

  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  unique_sid administrators;
  // Two sub-authorities, the built-in domain and its Administrators alias, give the well-known SID
  // S-1-5-32-544.
  if (!::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, administrators.put()))
    return false;

  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(groupsBuffer.data());
  // The first entry of the group decides; without one the answer is false.
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    const SID_AND_ATTRIBUTES& group = groups->Groups[i];
    if (!::EqualSid(group.Sid, administrators.get())) continue;
    // An unelevated administrator's filtered token lists the group for deny
    // only: such a process cannot do what the installer must do.
    return (group.Attributes & SE_GROUP_ENABLED) != 0 && (group.Attributes & SE_GROUP_USE_FOR_DENY_ONLY) == 0;
  }
  return false;
}

bool IsWin64() {
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
  // kernel32 is mapped into every process before the first instruction runs.
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  const auto isWow64Process = EntryOf<IsWow64ProcessFn>(kernel, "IsWow64Process");
  const auto getNativeSystemInfo = EntryOf<GetNativeSystemInfoFn>(kernel, "GetNativeSystemInfo");
  // Without IsWow64Process in kernel32 there is no WOW64, so the answer is false.
  if (!isWow64Process) return false;
  BOOL wow64 = FALSE;
  // A failing call leaves wow64 FALSE: the answer is then "not 64-bit".
  isWow64Process(::GetCurrentProcess(), &wow64);
  // A native process is not WOW64, so false is answered before the system information is read.
  if (!wow64 || !getNativeSystemInfo) return false;
  SYSTEM_INFO info{};
  getNativeSystemInfo(&info);
  // Other architectures, such as ARM64, answer false.
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

void SetUninstallListForTesting(const wchar_t* path) { uninstallListForTesting = path; }

namespace {

std::wstring UninstallEntryPath(const std::wstring& aAPPName) {
  // On a 64-bit system, for example, this gives
  // "SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\" followed by aAPPName; a
  // test path must end in a backslash to join the same way.
  return (uninstallListForTesting ? uninstallListForTesting : (IsWin64() ? kUninstallPathWow64 : kUninstallPath)) +
         aAPPName;
}

}  // namespace

void RegisterUnSetup(const std::wstring& aAPPName, const std::wstring& aSetupFile, const std::wstring& aUnSetupFile,
                     const std::wstring& aURLInfoAbout) {
  const std::wstring path = UninstallEntryPath(aAPPName);
  unique_hkey key;
  // Creates the key when it is missing and opens it otherwise; the caller needs write access to
  // HKEY_LOCAL_MACHINE.
  const LSTATUS rc = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
  if (rc != ERROR_SUCCESS)
    qor::win::ThrowWin32(L"无法打开注册表项 HKEY_LOCAL_MACHINE\\" + path, static_cast<DWORD>(rc));
  // Values are written one by one, so a failure part-way leaves the earlier values in place.
  WriteString(key.get(), L"UninstallString", Quoted(aUnSetupFile));
  // An icon's path is read, never run: it stays plain.
  WriteString(key.get(), L"DisplayIcon", aSetupFile);
  // The display name and the publisher are fixed texts, not parameters.
  WriteString(key.get(), L"DisplayName", L"Zomo营养餐");
  WriteString(key.get(), L"Publisher", L"Zomo网络科技有限公司");
  WriteString(key.get(), L"URLInfoAbout", aURLInfoAbout);
}

std::wstring ReadUnSetupValue(const std::wstring& aAPPName, const wchar_t* name) {
  unique_hkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallEntryPath(aAPPName).c_str(), 0, KEY_QUERY_VALUE, key.put()) !=
      ERROR_SUCCESS)
    return {};
  DWORD size = 0;
  // The first call only asks for the size in bytes, terminating null included.
  if (::RegGetValueW(key.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (::RegGetValueW(key.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS) return {};
  // Trims to the bytes actually read and drops trailing nulls; a second call that fails, for
  // instance because the value grew, answers empty.
  value.resize(size / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

bool RegisterDllServer(const std::wstring& FileName, HRESULT* outcome) {
  HRESULT ignored = S_OK;
  // Writes go to outcome when the caller gave one, and to a local otherwise.
  HRESULT& result = outcome ? *outcome : ignored;
  const DWORD attributes = ::GetFileAttributesW(FileName.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // A missing path reports its own error; a folder reports ERROR_FILE_NOT_FOUND.
    result = HRESULT_FROM_WIN32(attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_FILE_NOT_FOUND);
    return false;
  }
  // The library stays loaded until this handle goes out of scope, after the entry has returned.
  const unique_hmodule library(qor::win::LoadLibraryByFullPath(FileName));
  if (!library) {
    result = HRESULT_FROM_WIN32(::GetLastError());
    return false;
  }
  using DllRegisterServerFn = HRESULT(STDAPICALLTYPE*)();
  const auto entry = EntryOf<DllRegisterServerFn>(library.get(), "DllRegisterServer");
  if (!entry) {
    result = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    return false;
  }
  // True whatever the library answers: the call happened. The caller judges
  // the answer.
  result = entry();
  return true;
}
