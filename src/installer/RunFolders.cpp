#include "installer/RunFolders.h"

#include "core/Paths.h"
#include "installer/WorkingFolders.h"
#include "installer/win/Error.h"
#include "installer/win/HeldFolder.h"

std::wstring FDownToDir;
std::wstring FUnZipToDir;

namespace {

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Held from the first look on: the path the program was started through (a
// link or junction an ordinary account may re-point, a renamed parent) is
// followed this once, and every later name is built on the final path of
// the very folder it reached then.
const qor::win::HeldFolder& StartFolder() {
  static const qor::win::HeldFolder folder = qor::win::HoldLocalFolder(qor::FolderOf(ModulePath()));
  return folder;
}

}  // namespace

const std::wstring& ExePath() {
  static const std::wstring path = ExeFolder() + ModulePath().substr(qor::FolderOf(ModulePath()).size());
  return path;
}

const std::wstring& ExeFolder() { return StartFolder().path; }

HANDLE ExeFolderHandle() { return StartFolder().handle.get(); }

void InitializeRunFolders() {
  FDownToDir = qor::DownloadFolder(ExeFolder());
  FUnZipToDir = qor::ExtractFolder(ExeFolder());
  try {
    MakeWorkingFolders(ExeFolderHandle());
  } catch (const qor::win::Error&) {
    // Start-up goes on: the download makes them again and reports a failure.
  }
}

void FinalizeRunFolders() {
  ReleaseWorkingFolders();
  FDownToDir.clear();
  FUnZipToDir.clear();
}
