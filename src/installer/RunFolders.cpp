#include "installer/RunFolders.h"

#include "core/Paths.h"
#include "installer/WorkingFolders.h"
#include "installer/win/AdminFolder.h"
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

namespace {

bool KeepsAccessRights(HANDLE folder) {
  DWORD flags = 0;
  return ::GetVolumeInformationByHandleW(folder, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
         (flags & FILE_PERSISTENT_ACLS);
}

// A folder of the installer's own in the system's temporary folder, which
// only administrators may list and where nobody else can rename or delete
// what they did not make: "<Windows>\Temp\QorInt", held.
qor::win::HeldFolder SystemWorkFolder() {
  std::wstring windows(MAX_PATH, L'\0');
  windows.resize(::GetWindowsDirectoryW(windows.data(), MAX_PATH));
  if (windows.empty()) qor::win::ThrowLastError(L"无法读取 Windows 文件夹");
  const qor::win::HeldFolder temp = qor::win::HoldLocalFolder(windows + L"\\Temp");
  qor::win::HeldFolder folder;
  folder.handle = qor::win::CreateAdminOnlyFolder(L"QorInt", temp.handle.get());
  folder.path = temp.path + L"QorInt\\";
  return folder;
}

// Where the working folders go: beside the program, unless the volume it was
// started from keeps no access rights (FAT or exFAT: a USB stick), where a
// folder of the administrators' own protects nothing and anyone could swap
// the unpacked client before it is installed.
const qor::win::HeldFolder& WorkBase() {
  static const qor::win::HeldFolder* base = []() -> const qor::win::HeldFolder* {
    if (KeepsAccessRights(StartFolder().handle.get())) return &StartFolder();
    static const qor::win::HeldFolder system = SystemWorkFolder();
    return &system;
  }();
  return *base;
}

}  // namespace

const std::wstring& WorkFolder() { return WorkBase().path; }

HANDLE WorkFolderHandle() { return WorkBase().handle.get(); }

void InitializeRunFolders() {
  FDownToDir = qor::DownloadFolder(WorkFolder());
  FUnZipToDir = qor::ExtractFolder(WorkFolder());
  try {
    MakeWorkingFolders(WorkFolderHandle());
  } catch (const qor::win::Error&) {
    // Start-up goes on: the download makes them again and reports a failure.
  }
}

void FinalizeRunFolders() {
  ReleaseWorkingFolders();
  FDownToDir.clear();
  FUnZipToDir.clear();
}
