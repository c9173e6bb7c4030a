/*
 * Finds files below a folder that another program holds open and turns them into the tail of a
 * failure text. Collect walks the tree depth first, skips reparse points, and keeps a file when an
 * exclusive open is refused for sharing. OpenFilesBelow then asks the Restart Manager, loaded from
 * the system library at run time, for each kept file's holders. OpenFilesText joins the paths and
 * holders into one string.
 */
#include "installer/OpenFilesBelow.h"

#include "installer/win/QorWindows.h"
// After <windows.h>, which it needs.
#include <restartmanager.h>

#include "installer/win/SystemLibraries.h"
#include "installer/win/UniqueAny.h"

namespace qor::installer {
namespace {

using RmStartSessionFn = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
using RmEndSessionFn = DWORD(WINAPI*)(DWORD);
using RmRegisterResourcesFn = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
using RmGetListFn = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
constexpr wchar_t kRestartManager[] = L"rstrtmgr.dll";
// Room for this many holders per file; when more processes hold it, RmGetList does not answer
// ERROR_SUCCESS and the file gets no holders.
constexpr UINT kMostHolders = 8;

bool HeldElsewhere(const std::wstring& path) {
  // Share mode 0 asks for the file alone; FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not
  // its target.
  const win::unique_hfile file(::CreateFileW(path.c_str(), FILE_READ_DATA, 0, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // Only a sharing violation counts: a missing file or denied access gives false.
  return !file && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

void Collect(const std::wstring& folder, std::size_t limit, std::vector<OpenFile>& found) {
  WIN32_FIND_DATAW entry;
  const win::unique_hfind search(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
  if (!search) return;
  // The count is checked after each entry, and a subfolder's walk fills the same vector, so finds
  // deep in the tree also end the enclosing loops.
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    // Links and junctions are neither followed nor tested, so the walk stays inside the folder's
    // own tree.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      Collect(path, limit, found);
    else if (HeldElsewhere(path))
      found.push_back({path, {}});
  } while (found.size() < limit && ::FindNextFileW(search.get(), &entry));
}

// The Restart Manager's holders of one file; none where it cannot tell.
std::vector<std::wstring> HoldersOf(const std::wstring& path) {
  std::vector<std::wstring> holders;
  // SystemEntry is called with the library's name, and the catch below gives an empty list where
  // the Restart Manager cannot be used.
  try {
    const auto start = win::SystemEntry<RmStartSessionFn>(kRestartManager, "RmStartSession");
    const auto end = win::SystemEntry<RmEndSessionFn>(kRestartManager, "RmEndSession");
    const auto registerFiles = win::SystemEntry<RmRegisterResourcesFn>(kRestartManager, "RmRegisterResources");
    const auto list = win::SystemEntry<RmGetListFn>(kRestartManager, "RmGetList");
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (start(&session, 0, key) != ERROR_SUCCESS) return holders;
    LPCWSTR files[] = {path.c_str()};
    RM_PROCESS_INFO info[kMostHolders];
    UINT needed = 0;
    UINT count = kMostHolders;
    DWORD reasons = 0;
    // One file registered, no processes or services; holders are read only when both calls
    // succeed.
    if (registerFiles(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS &&
        list(session, &needed, &count, info, &reasons) == ERROR_SUCCESS) {
      for (UINT i = 0; i < count; ++i)
        holders.push_back(std::wstring(info[i].strAppName) + L" (" + std::to_wstring(info[i].Process.dwProcessId) +
                          L")");
    }
    // Ended after any successful start, whether the registration and the listing worked or not.
    end(session);
  } catch (...) {
    // A Windows without the Restart Manager names no holder.
  }
  return holders;
}

}  // namespace

std::vector<OpenFile> OpenFilesBelow(const std::wstring& folder, std::size_t limit) {
  std::vector<OpenFile> found;
  Collect(folder, limit, found);
  // Holders are looked up only after the walk, one Restart Manager session per found file.
  for (OpenFile& file : found) file.holders = HoldersOf(file.path);
  return found;
}

std::wstring OpenFilesText(const std::vector<OpenFile>& files) {
  // No files, no tail: nothing is added to the failure text.
  if (files.empty()) return {};
  // Each file is its path, plus its holders in full-width parentheses when any are known; two
  // files, the second held by a (1) and b (2), give "；正在使用的文件：p1，p2（a (1)、b (2)）".
  std::wstring text = L"；正在使用的文件：";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i) text += L"，";
    text += files[i].path;
    if (files[i].holders.empty()) continue;
    text += L"（";
    for (std::size_t h = 0; h < files[i].holders.size(); ++h) text += (h ? L"、" : L"") + files[i].holders[h];
    text += L"）";
  }
  return text;
}

}  // namespace qor::installer
