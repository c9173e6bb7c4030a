/*
 * Opens, creates and renames file-system entries through ntdll's native calls rather than Win32
 * path functions, resolving each ntdll entry at the point of use. A name is either a full path,
 * turned into an NT path by NtPath, or looked up relative to an already open folder handle. Every
 * open goes through CreateEntry, which adds synchronous I/O and FILE_OPEN_REPARSE_POINT so a link
 * is opened as itself. The public functions differ only in disposition, directory flag, share mode
 * and failure reporting: some throw Error, others leave an empty handle and set the thread's last
 * error from the NTSTATUS.
 */
#include "installer/win/NtFolder.h"

#include <winternl.h>

#include <cstring>
#include <optional>
#include <vector>

#include "installer/win/Error.h"
#include "installer/win/SystemLibraries.h"

namespace qor::win {
namespace {

using RtlDosPathNameToNtPathNameFn = BOOLEAN(NTAPI*)(PCWSTR, PUNICODE_STRING, PWSTR*, void*);
using RtlFreeUnicodeStringFn = void(NTAPI*)(PUNICODE_STRING);
using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using RtlNtStatusToDosErrorFn = ULONG(NTAPI*)(NTSTATUS);
using NtSetInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, int);

constexpr wchar_t kNtdll[] = L"ntdll.dll";
// Compared against IO_STATUS_BLOCK.Information to tell a new entry from one that was only opened.
constexpr ULONG kFileCreated = 2;                   // IO_STATUS_BLOCK.Information of a new file (FILE_CREATED)
constexpr ULONG kOpenForBackupIntent = 0x00004000;  // FILE_OPEN_FOR_BACKUP_INTENT
constexpr int kFileRenameInformation = 10;          // FILE_INFORMATION_CLASS

// The NT form of a full path, freed by its owner.
class NtPath {
 public:
  // Converts a DOS path such as C:\x into its NT form; the buffer ntdll allocates is released by
  // the destructor through RtlFreeUnicodeString.
  explicit NtPath(const std::wstring& path)
      : free_(SystemEntry<RtlFreeUnicodeStringFn>(kNtdll, "RtlFreeUnicodeString")) {
    const auto toNtPath = SystemEntry<RtlDosPathNameToNtPathNameFn>(kNtdll, "RtlDosPathNameToNtPathName_U");
    // A path ntdll cannot convert is reported with ERROR_BAD_PATHNAME, since this call returns no
    // status of its own.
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

// One NtCreateFile: name is a full path when parent is null, else looked up
// through the open folder parent. Answers the status; *created tells whether
// the call made the entry.
NTSTATUS CreateEntry(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG disposition, ULONG options,
                     PSECURITY_DESCRIPTOR descriptor, unique_hfile& entry, bool* created,
                     ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE) {
  const auto createFile = SystemEntry<NtCreateFileFn>(kNtdll, "NtCreateFile");
  // A mutable copy, because UNICODE_STRING.Buffer is a non-const pointer; it must outlive the
  // NtCreateFile call below.
  std::wstring relative = name;
  UNICODE_STRING relativeName{};
  // Built only for a full path, and its NT buffer is freed when the function returns.
  std::optional<NtPath> fullName;
  if (parent) {
    relativeName.Buffer = relative.data();
    // Lengths are in bytes without a terminator: a 5-character name gives 10.
    relativeName.Length = relativeName.MaximumLength = static_cast<USHORT>(relative.size() * sizeof(wchar_t));
  } else {
    fullName.emplace(name);
  }
  OBJECT_ATTRIBUTES attributes;
  // OBJ_CASE_INSENSITIVE gives names the case-insensitive matching Win32 paths have.
  InitializeObjectAttributes(&attributes, parent ? &relativeName : fullName->get(), OBJ_CASE_INSENSITIVE, parent,
                             descriptor);
  IO_STATUS_BLOCK io{};
  HANDLE opened = INVALID_HANDLE_VALUE;
  // SYNCHRONIZE access is required for FILE_SYNCHRONOUS_IO_NONALERT, so it is always added to the
  // caller's access.
  const NTSTATUS status =
      createFile(&opened, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
                 options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  // entry is left untouched on failure, so it stays empty unless it already held a handle.
  if (status >= 0) entry.reset(opened);
  if (created) *created = status >= 0 && io.Information == kFileCreated;
  return status;
}

DWORD Win32CodeOf(NTSTATUS status) {
  return SystemEntry<RtlNtStatusToDosErrorFn>(kNtdll, "RtlNtStatusToDosError")(status);
}

}  // namespace

OpenedFolder OpenFolderNoFollow(HANDLE parent, const std::wstring& name, ACCESS_MASK access,
                                FolderDisposition disposition, PSECURITY_DESCRIPTOR descriptor, bool backupIntent,
                                ULONG share) {
  OpenedFolder folder;
  // kOpen maps to FILE_OPEN, kCreate to FILE_CREATE, and kOpenOrCreate to FILE_OPEN_IF.
  const NTSTATUS status = CreateEntry(parent, name, access,
                                      disposition == FolderDisposition::kOpen     ? FILE_OPEN
                                      : disposition == FolderDisposition::kCreate ? FILE_CREATE
                                                                                  : FILE_OPEN_IF,
                                      FILE_DIRECTORY_FILE | (backupIntent ? kOpenForBackupIntent : 0), descriptor,
                                      folder.handle, &folder.created, share);
  // Only kOpen gets the open wording; both creating dispositions get the create wording.
  if (status < 0)
    ThrowWin32((disposition == FolderDisposition::kOpen ? L"无法打开文件夹 " : L"无法创建文件夹 ") + name,
               Win32CodeOf(status));
  return folder;
}

// Neither FILE_DIRECTORY_FILE nor FILE_NON_DIRECTORY_FILE is passed, so a folder and a file are
// both accepted.
unique_hfile OpenEntryNoFollowIn(HANDLE parent, const std::wstring& name, ACCESS_MASK access, bool backupIntent) {
  unique_hfile entry;
  const NTSTATUS status =
      CreateEntry(parent, name, access, FILE_OPEN, backupIntent ? kOpenForBackupIntent : 0, nullptr, entry, nullptr);
  if (status < 0) ::SetLastError(Win32CodeOf(status));
  return entry;
}

unique_hfile OpenOrCreateFileIn(HANDLE parent, const std::wstring& name, ACCESS_MASK access) {
  unique_hfile file;
  const NTSTATUS status =
      CreateEntry(parent, name, access, FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE, nullptr, file, nullptr, FILE_SHARE_READ);
  if (status < 0) ::SetLastError(Win32CodeOf(status));
  return file;
}

// FILE_CREATE fails on any existing entry instead of opening it.
unique_hfile CreateFileIn(HANDLE parent, const std::wstring& name, ACCESS_MASK access) {
  unique_hfile file;
  const NTSTATUS status =
      CreateEntry(parent, name, access, FILE_CREATE, FILE_NON_DIRECTORY_FILE, nullptr, file, nullptr);
  if (status < 0) ThrowWin32(L"无法创建文件 " + name, Win32CodeOf(status));
  return file;
}

void RenameEntryInto(HANDLE entry, HANDLE newParent, const std::wstring& name) {
  // FILE_RENAME_INFO has the layout of FILE_RENAME_INFORMATION. Given to the
  // file system as it is: SetFileInformationByHandle would make a name
  // relative to the current folder of it on some systems (Wine).
  std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  // RootDirectory makes the name relative to newParent rather than a path.
  rename->RootDirectory = newParent;
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, name.data(), rename->FileNameLength);
  const auto setInformation = SystemEntry<NtSetInformationFileFn>(kNtdll, "NtSetInformationFile");
  IO_STATUS_BLOCK io{};
  const NTSTATUS status = setInformation(entry, &io, rename, static_cast<ULONG>(buffer.size()), kFileRenameInformation);
  if (status < 0) ThrowWin32(L"无法改名为 " + name, Win32CodeOf(status));
}

}  // namespace qor::win
