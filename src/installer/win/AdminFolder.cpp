#include "installer/win/AdminFolder.h"

#include <aclapi.h>
#include <sddl.h>

#include "installer/win/DirectoryTree.h"
#include "installer/win/Error.h"

namespace qor::win {
namespace {

void LocalFreeIgnoringResult(HLOCAL memory) { ::LocalFree(memory); }
using unique_hlocal = unique_any<HLOCAL, LocalFreeIgnoringResult>;

// Owner Administrators; protected (nothing inherited from the folder it
// stands in): full access for Administrators and SYSTEM, passed on to every
// file and folder below.
constexpr wchar_t kAdminOnlyFolder[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

bool OwnedByAdministrators(HANDLE folder) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
    return false;
  const unique_hlocal held(descriptor);
  return owner && ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
}

}  // namespace

unique_hfile CreateAdminOnlyFolder(const std::wstring& path) {
  const DWORD removed = DeleteDirectoryTree(path);
  if (removed != ERROR_SUCCESS) ThrowWin32(L"无法清空文件夹 " + path, removed);

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdminOnlyFolder, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
    ThrowLastError(L"无法生成文件夹的访问权限");
  const unique_hlocal heldDescriptor(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  if (!::CreateDirectoryW(path.c_str(), &attributes)) ThrowLastError(L"无法创建文件夹 " + path);

  unique_hfile folder = OpenEntryNoFollow(path, FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE);
  if (!folder) ThrowLastError(L"无法打开文件夹 " + path);
  // Whoever may write the parent folder could have put a folder or link of
  // their own there between the creation and the open: only one that
  // Administrators own can be the one just created.
  if (IsReparsePoint(folder.get()) || !OwnedByAdministrators(folder.get()))
    ThrowWin32(L"文件夹已被替换 " + path, ERROR_ACCESS_DENIED);
  return folder;
}

}  // namespace qor::win
