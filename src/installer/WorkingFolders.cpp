#include "installer/WorkingFolders.h"

#include <utility>

#include "installer/win/AdminFolder.h"
#include "installer/win/DirectoryTree.h"
#include "installer/win/NtFolder.h"
#include "installer/win/UniqueAny.h"

namespace {

qor::win::unique_hfile held;
std::function<void()> afterReleasedForTesting;

std::wstring WithoutTrailingSeparators(std::wstring folder) {
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

}  // namespace

void MakeWorkingFolders(const std::wstring& downloadFolder) {
  held.reset();
  qor::win::unique_hfile root = qor::win::CreateAdminOnlyFolder(WithoutTrailingSeparators(downloadFolder));
  // Created through the held folder's handle: it inherits the folder's rights.
  qor::win::OpenFolderNoFollow(root.get(), L"1", FILE_READ_ATTRIBUTES, qor::win::FolderDisposition::kCreate, nullptr);
  held = std::move(root);
}

bool WorkingFoldersHeld() { return static_cast<bool>(held); }

unsigned long DeleteWorkingFolders(const std::wstring& downloadFolder) {
  const std::wstring root = WithoutTrailingSeparators(downloadFolder);
  const DWORD outcome =
      held ? qor::win::DeleteHeldDirectoryTree(held.get(), root) : qor::win::DeleteDirectoryTree(root);
  held.reset();
  if (afterReleasedForTesting) afterReleasedForTesting();
  return outcome;
}

void ReleaseWorkingFolders() { held.reset(); }

void SetAfterWorkingFoldersReleasedForTesting(std::function<void()> hook) { afterReleasedForTesting = std::move(hook); }
