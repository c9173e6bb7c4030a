#include "installer/publicUnit.h"

#include <vector>

#include "installer/win/UniqueAny.h"

using qor::win::unique_handle;
using qor::win::unique_sid;

namespace {

unique_handle OpenQueryToken() {
  unique_handle token;
  if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, token.put())) return token;
  if (::GetLastError() != ERROR_NO_TOKEN) return {};
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  return token;
}

// The token's groups, however many there are: asks for the size first, so a
// long group list is read whole instead of being taken as "no administrator".
std::vector<BYTE> ReadTokenGroups(HANDLE token) {
  std::vector<BYTE> buffer(1024);
  DWORD needed = 0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (::GetTokenInformation(token, TokenGroups, buffer.data(), static_cast<DWORD>(buffer.size()), &needed))
      return buffer;
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size()) return {};
    buffer.resize(needed);
  }
  return {};
}

}  // namespace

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
  if (!::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                  0, 0, administrators.put()))
    return false;

  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(groupsBuffer.data());
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    const SID_AND_ATTRIBUTES& group = groups->Groups[i];
    if (!::EqualSid(group.Sid, administrators.get())) continue;
    // An unelevated administrator's filtered token lists the group for deny
    // only: such a process cannot do what the installer must do.
    return (group.Attributes & SE_GROUP_ENABLED) != 0 && (group.Attributes & SE_GROUP_USE_FOR_DENY_ONLY) == 0;
  }
  return false;
}
