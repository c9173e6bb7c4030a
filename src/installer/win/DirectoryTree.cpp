#include "installer/win/DirectoryTree.h"

#include <vector>

#include "installer/win/NtFolder.h"

namespace qor::win {

DWORD ListFolderEntries(HANDLE folder, std::vector<std::wstring>& names) {
  alignas(8) BYTE buffer[64 * 1024];
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer)) {
      const DWORD code = ::GetLastError();
      return code == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : code;
    }
    kind = FileIdBothDirectoryInfo;
    for (const BYTE* at = buffer;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(name);
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

namespace {

constexpr DWORD kDeleteAccess =
    DELETE | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

DWORD DeleteEntryIn(HANDLE parent, const std::wstring& name);

// Deletes the open entry, and everything below it when it is a folder.
DWORD DeleteOpenEntry(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(entry, &info)) return ::GetLastError();
  DWORD failure = ERROR_SUCCESS;
  // The folder stays open without delete sharing while its contents go, and
  // each of them is opened through its handle: nothing below it is looked up
  // by path.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    std::vector<std::wstring> names;
    failure = ListFolderEntries(entry, names);
    for (const std::wstring& name : names) {
      const DWORD code = DeleteEntryIn(entry, name);
      if (failure == ERROR_SUCCESS) failure = code;
    }
  }
  // Attributes belong to the file, not to one of its names: on a file with
  // other links (a hard link planted to a system file) clearing READONLY
  // would change that file. Such a read-only entry stays, reported.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) && info.nNumberOfLinks <= 1) {
    const DWORD kept =
        info.dwFileAttributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    FILE_BASIC_INFO basic{};  // zero times: left as they are
    basic.FileAttributes = kept ? kept : FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) &&
      failure == ERROR_SUCCESS)
    failure = ::GetLastError();
  return failure;
}

// name inside the open folder parent, or a full path without one.
DWORD DeleteEntryIn(HANDLE parent, const std::wstring& name) {
  const unique_hfile entry =
      parent ? OpenEntryNoFollowIn(parent, name, kDeleteAccess) : OpenEntryNoFollow(name, kDeleteAccess);
  if (!entry) {
    const DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : code;
  }
  return DeleteOpenEntry(entry.get());
}

}  // namespace

unique_hfile OpenEntryNoFollow(const std::wstring& path, DWORD access) {
  return unique_hfile(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool IsReparsePoint(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION info;
  return ::GetFileInformationByHandle(entry, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

DWORD DeleteDirectoryTree(const std::wstring& folder) { return DeleteEntryIn(nullptr, folder); }

DWORD DeleteDirectoryTreeIn(HANDLE parent, const std::wstring& name) { return DeleteEntryIn(parent, name); }

DWORD DeleteHeldDirectoryTree(HANDLE folder) { return DeleteOpenEntry(folder); }

}  // namespace qor::win
