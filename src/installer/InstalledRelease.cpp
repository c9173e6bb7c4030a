/*
 * Keeps, in the 64-bit HKLM view under the given key, the highest installed release serial as one
 * REG_QWORD value. Reading yields nothing when the key or value is missing and throws on any other
 * failure. Recording writes only a serial higher than the stored one, after creating the key with
 * protected rights and resetting its DACL.
 */
#include "installer/InstalledRelease.h"

#include "installer/win/Error.h"
#include "installer/win/QorWindows.h"
#include "installer/win/ScopeExit.h"
#include "installer/win/UniqueAny.h"

#include <sddl.h>

namespace qor::installer {
namespace {

constexpr wchar_t kValueName[] = L"HighestReleaseSerial";
// Not inherited from SOFTWARE: SYSTEM and Administrators full control, Users
// read, for the key and any key below it.
constexpr wchar_t kKeyRights[] = L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)";

}  // namespace

std::optional<std::uint64_t> HighestInstalledSerial(const std::wstring& key) {
  win::unique_hkey opened;
  LSTATUS rc = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, opened.put());
  if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (rc != ERROR_SUCCESS) win::ThrowWin32(L"无法读取注册表 HKLM\\" + key, static_cast<DWORD>(rc));
  DWORD type = 0;
  std::uint64_t serial = 0;
  DWORD size = sizeof(serial);
  rc = ::RegQueryValueExW(opened.get(), kValueName, nullptr, &type, reinterpret_cast<BYTE*>(&serial), &size);
  if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
  // A value of another type or size, such as a 4-byte REG_DWORD, counts as unreadable rather than
  // as a serial.
  if (rc == ERROR_SUCCESS && (type != REG_QWORD || size != sizeof(serial))) rc = ERROR_INVALID_DATA;
  if (rc != ERROR_SUCCESS) {
    win::ThrowWin32(L"无法读取注册表 HKLM\\" + key + L"\\" + kValueName, static_cast<DWORD>(rc));
  }
  return serial;
}

void RecordInstalledSerial(std::uint64_t serial, const std::wstring& key) {
  // A stored value that cannot be read throws here, so nothing is written over it.
  const auto highest = HighestInstalledSerial(key);
  // The value only rises: recording 5 over a stored 7, or 7 over 7, writes nothing.
  if (highest && *highest >= serial) return;
  PSECURITY_DESCRIPTOR rights = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kKeyRights, SDDL_REVISION_1, &rights, nullptr)) {
    win::ThrowLastError(L"无法生成注册表项的访问权限");
  }
  // The descriptor serves both the creation and RegSetKeySecurity below, so it is freed only when
  // the function leaves.
  const win::scope_exit freeRights([rights] { ::LocalFree(rights); });
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), rights, FALSE};
  win::unique_hkey created;
  LSTATUS rc = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_SET_VALUE | KEY_QUERY_VALUE | WRITE_DAC | KEY_WOW64_64KEY, &attributes,
                                 created.put(), nullptr);
  if (rc != ERROR_SUCCESS) win::ThrowWin32(L"无法创建注册表 HKLM\\" + key, static_cast<DWORD>(rc));
  // A key made earlier by anyone else gets the same rights.
  rc = ::RegSetKeySecurity(created.get(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, rights);
  if (rc != ERROR_SUCCESS) win::ThrowWin32(L"无法设置注册表权限 HKLM\\" + key, static_cast<DWORD>(rc));
  rc =
      ::RegSetValueExW(created.get(), kValueName, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&serial), sizeof(serial));
  if (rc != ERROR_SUCCESS) win::ThrowWin32(L"无法写入注册表 HKLM\\" + key, static_cast<DWORD>(rc));
}

}  // namespace qor::installer
