#include "installer/win/AdminFolder.h"

#include <sddl.h>

#include "installer/win/DirectoryTree.h"
#include "installer/win/Error.h"
#include "installer/win/NtFolder.h"

namespace qor::win {
namespace {

// Owner Administrators; protected (nothing inherited from the folder it
// stands in): full access for Administrators and SYSTEM, passed on to every
// file and folder below.
constexpr wchar_t kAdminOnlyFolder[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

}  // namespace

unique_hfile CreateAdminOnlyFolder(const std::wstring& name, HANDLE parent) {
  const DWORD removed = parent ? DeleteDirectoryTreeIn(parent, name) : DeleteDirectoryTree(name);
  if (removed != ERROR_SUCCESS) ThrowWin32(L"无法清空文件夹 " + name, removed);

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdminOnlyFolder, SDDL_REVISION_1, &descriptor, nullptr))
    ThrowLastError(L"无法生成文件夹的访问权限");
  const unique_hlocal heldDescriptor(descriptor);
  // Listed and deleted through this handle when the installer is done with it.
  return OpenFolderNoFollow(parent, name,
                            FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | DELETE,
                            FolderDisposition::kCreate, descriptor)
      .handle;
}

}  // namespace qor::win
