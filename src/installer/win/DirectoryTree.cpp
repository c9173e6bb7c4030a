#include "installer/win/DirectoryTree.h"

#include <vector>

namespace qor::win {
namespace {

constexpr DWORD kDeleteAccess =
    DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

// The names directly inside an open folder, read through its handle so that
// nothing is looked up by path again.
DWORD ListFolder(HANDLE folder, std::vector<std::wstring>& names) {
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

DWORD DeleteEntry(const std::wstring& path);

// Deletes the open entry, and everything below it when it is a folder.
DWORD DeleteOpenEntry(HANDLE entry, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(entry, &info)) return ::GetLastError();
  DWORD failure = ERROR_SUCCESS;
  // The folder stays open without delete sharing while its contents go, so
  // it cannot be swapped for a link under the paths built from it.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    std::vector<std::wstring> names;
    failure = ListFolder(entry, names);
    for (const std::wstring& name : names) {
      const DWORD code = DeleteEntry(path + L"\\" + name);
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

DWORD DeleteEntry(const std::wstring& path) {
  const unique_hfile entry = OpenEntryNoFollow(path, kDeleteAccess);
  if (!entry) {
    const DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ERROR_SUCCESS : code;
  }
  return DeleteOpenEntry(entry.get(), path);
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

DWORD DeleteDirectoryTree(const std::wstring& folder) { return DeleteEntry(folder); }

DWORD DeleteHeldDirectoryTree(HANDLE folder, const std::wstring& path) { return DeleteOpenEntry(folder, path); }

}  // namespace qor::win
