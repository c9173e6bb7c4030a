/*
 * Keeps one open handle to the working folder in a file-level variable; the hold lasts from
 * MakeWorkingFolders until DeleteWorkingFolders or ReleaseWorkingFolders resets it. Deletion goes
 * through that handle while it is held, and through a lookup of the name inside exeFolder
 * otherwise. A test hook, when set, runs after each deletion has ended the hold.
 */
#include "installer/WorkingFolders.h"

#include <utility>

#include "core/Paths.h"

#include "installer/win/AdminFolder.h"
#include "installer/win/DirectoryTree.h"
#include "installer/win/NtFolder.h"
#include "installer/win/UniqueAny.h"

namespace {

qor::win::unique_hfile held;
std::function<void()> afterReleasedForTesting;

// "tempUpdate": the download folder's own name.
std::wstring WorkingFolderName() {
  // Trailing backslashes are stripped so that only the folder's own name is looked up inside
  // exeFolder.
  std::wstring name = qor::DownloadFolder(L"");
  while (!name.empty() && name.back() == L'\\') name.pop_back();
  return name;
}

}  // namespace

void MakeWorkingFolders(HANDLE exeFolder) {
  // An earlier hold ends before the folder is removed and made again.
  held.reset();
  qor::win::unique_hfile root = qor::win::CreateAdminOnlyFolder(WorkingFolderName(), exeFolder);
  // Created through the held folder's handle: it inherits the folder's rights.
  qor::win::OpenFolderNoFollow(root.get(), L"1", FILE_READ_ATTRIBUTES, qor::win::FolderDisposition::kCreate, nullptr);
  // The hold begins only after "1" exists, so a throw in either step leaves nothing held.
  held = std::move(root);
}

bool WorkingFoldersHeld() { return static_cast<bool>(held); }

unsigned long DeleteWorkingFolders(HANDLE exeFolder) {
  const DWORD outcome = held ? qor::win::DeleteHeldDirectoryTree(held.get())
                             : qor::win::DeleteDirectoryTreeIn(exeFolder, WorkingFolderName());
  // The hold ends whatever the deletion answered.
  held.reset();
  if (afterReleasedForTesting) afterReleasedForTesting();
  return outcome;
}

void ReleaseWorkingFolders() { held.reset(); }

void SetAfterWorkingFoldersReleasedForTesting(std::function<void()> hook) { afterReleasedForTesting = std::move(hook); }
