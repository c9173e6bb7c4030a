#include "installer/win/NtFolder.h"

#include <winternl.h>

#include <optional>

#include "installer/win/Error.h"
#include "installer/win/SystemLibraries.h"

namespace qor::win {
namespace {

using RtlDosPathNameToNtPathNameFn = BOOLEAN(NTAPI*)(PCWSTR, PUNICODE_STRING, PWSTR*, void*);
using RtlFreeUnicodeStringFn = void(NTAPI*)(PUNICODE_STRING);
using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);

constexpr wchar_t kNtdll[] = L"ntdll.dll";
constexpr ULONG kFileCreated = 2;                   // IO_STATUS_BLOCK.Information of a new file (FILE_CREATED)
constexpr ULONG kOpenForBackupIntent = 0x00004000;  // FILE_OPEN_FOR_BACKUP_INTENT

// The NT form of a full path, freed by its owner.
class NtPath {
 public:
  explicit NtPath(const std::wstring& path)
      : free_(SystemEntry<RtlFreeUnicodeStringFn>(kNtdll, "RtlFreeUnicodeString")) {
    const auto toNtPath = SystemEntry<RtlDosPathNameToNtPathNameFn>(kNtdll, "RtlDosPathNameToNtPathName_U");
    if (!toNtPath(path.c_str(), &value_, nullptr, nullptr)) ThrowWin32(L"无效的路径 " + path, ERROR_BAD_PATHNAME);
  }
  ~NtPath() { free_(&value_); }
  NtPath(const NtPath&) = delete;
  NtPath& operator=(const NtPath&) = delete;
  UNICODE_STRING* get() { return &value_; }

 private:
  RtlFreeUnicodeStringFn free_;
  UNICODE_STRING value_{};
};

}  // namespace

OpenedFolder OpenFolderNoFollow(HANDLE parent, const std::wstring& name, ACCESS_MASK access,
                                FolderDisposition disposition, PSECURITY_DESCRIPTOR descriptor, bool backupIntent) {
  const auto createFile = SystemEntry<NtCreateFileFn>(kNtdll, "NtCreateFile");
  const auto toWin32Error = SystemEntry<RtlNtStatusToDosErrorFn>(kNtdll, "RtlNtStatusToDosError");
  std::wstring relative = name;
  UNICODE_STRING relativeName{};
  std::optional<NtPath> fullName;
  if (parent) {
    relativeName.Buffer = relative.data();
    relativeName.Length = relativeName.MaximumLength = static_cast<USHORT>(relative.size() * sizeof(wchar_t));
  } else {
    fullName.emplace(name);
  }
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, parent ? &relativeName : fullName->get(), OBJ_CASE_INSENSITIVE, parent,
                             descriptor);
  IO_STATUS_BLOCK io{};
  HANDLE folder = INVALID_HANDLE_VALUE;
  const ULONG options = FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT |
                        (backupIntent ? kOpenForBackupIntent : 0);
  const NTSTATUS status =
      createFile(&folder, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                 FILE_SHARE_READ | FILE_SHARE_WRITE,
                 disposition == FolderDisposition::kCreate ? FILE_CREATE : FILE_OPEN_IF, options, nullptr, 0);
  if (status < 0) ThrowWin32(L"无法创建文件夹 " + name, toWin32Error(status));
  return {unique_hfile(folder), io.Information == kFileCreated};
}

}  // namespace qor::win
