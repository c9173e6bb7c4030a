#include "installer/win/AdminFolder.h"

#include <sddl.h>
#include <winternl.h>

#include "installer/win/DirectoryTree.h"
#include "installer/win/Error.h"
#include "installer/win/SystemLibraries.h"

namespace qor::win {
namespace {

void LocalFreeIgnoringResult(HLOCAL memory) { ::LocalFree(memory); }
using unique_hlocal = unique_any<HLOCAL, LocalFreeIgnoringResult>;

// Owner Administrators; protected (nothing inherited from the folder it
// stands in): full access for Administrators and SYSTEM, passed on to every
// file and folder below.
constexpr wchar_t kAdminOnlyFolder[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

// ntdll's entries, typed: always mapped, found by name at run time.
template <typename Fn>
Fn NtEntry(const char* name) {
  const auto entry =
      reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(LoadSystemLibrary(L"ntdll.dll"), name)));
  if (!entry)
    ThrowWin32(L"ntdll.dll 中没有 " + std::wstring(name, name + std::char_traits<char>::length(name)),
               ERROR_PROC_NOT_FOUND);
  return entry;
}

using RtlDosPathNameToNtPathNameFn = BOOLEAN(NTAPI*)(PCWSTR, PUNICODE_STRING, PWSTR*, void*);
using RtlFreeUnicodeStringFn = void(NTAPI*)(PUNICODE_STRING);
using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);

// Creates the folder with the descriptor and opens it in one step, the way
// CreateDirectory cannot: there is no moment between the two in which
// someone with rights on the parent could put a folder or link of their own
// in its place. Opened without delete sharing, like OpenEntryNoFollow.
unique_hfile CreateFolderOpened(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) {
  const auto toNtPath = NtEntry<RtlDosPathNameToNtPathNameFn>("RtlDosPathNameToNtPathName_U");
  const auto freeString = NtEntry<RtlFreeUnicodeStringFn>("RtlFreeUnicodeString");
  const auto createFile = NtEntry<NtCreateFileFn>("NtCreateFile");
  const auto toWin32Error = NtEntry<RtlNtStatusToDosErrorFn>("RtlNtStatusToDosError");
  UNICODE_STRING ntPath{};
  if (!toNtPath(path.c_str(), &ntPath, nullptr, nullptr)) ThrowWin32(L"无效的路径 " + path, ERROR_BAD_PATHNAME);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &ntPath, OBJ_CASE_INSENSITIVE, nullptr, descriptor);
  IO_STATUS_BLOCK io{};
  HANDLE folder = INVALID_HANDLE_VALUE;
  const NTSTATUS status =
      createFile(&folder, FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE, &attributes, &io, nullptr,
                 FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                 FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  freeString(&ntPath);
  if (status < 0) ThrowWin32(L"无法创建文件夹 " + path, toWin32Error(status));
  return unique_hfile(folder);
}

}  // namespace

unique_hfile CreateAdminOnlyFolder(const std::wstring& path) {
  const DWORD removed = DeleteDirectoryTree(path);
  if (removed != ERROR_SUCCESS) ThrowWin32(L"无法清空文件夹 " + path, removed);

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdminOnlyFolder, SDDL_REVISION_1, &descriptor, nullptr))
    ThrowLastError(L"无法生成文件夹的访问权限");
  const unique_hlocal heldDescriptor(descriptor);
  return CreateFolderOpened(path, descriptor);
}

}  // namespace qor::win
