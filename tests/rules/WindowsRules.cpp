// The file-system rules the installer relies on, one row each: the result
// Windows documents, where, and the result this rig measures. It prints the
// table and fails when the rig answers otherwise than Windows for any rule:
// a Wine that lets through what NTFS refuses would let the installer's tests
// pass on a road that fails at the merchant's counter.
//
// WindowsRules [FAT_ROOT]: FAT_ROOT is the root of a FAT volume (the rig's
// tests/rules/run makes one drive F:); without it the FAT rules are not
// measured, and differ.
#include <string>
#include <vector>

#include "RuleScenes.h"
#include "RuleTable.h"
#include "installer/win/ScopeExit.h"

namespace {

using qor::rules::CallOutcome;
using qor::rules::Rule;
using qor::rules::RunningSleeper;
using qor::rules::Scene;

constexpr const char* kRenameSource = "MS-FSA 2.1.5.14, FileRenameInformation";
constexpr const char* kCurrentDirSource = "SetCurrentDirectory; MS-FSA 2.1.5.14";
constexpr const char* kShareDeleteSource = "CreateFileW, FILE_SHARE_DELETE";
constexpr const char* kAclSource = "GetVolumeInformationW, FILE_PERSISTENT_ACLS";

std::string RenameFolder(const Scene& scene) {
  return CallOutcome(::MoveFileExW(scene.Path(L"folder").c_str(), scene.Path(L"renamed").c_str(), 0));
}

// Holds the scene's folder without FILE_SHARE_DELETE, as another program may.
qor::win::unique_hfile HoldWithoutDeleteSharing(const Scene& scene) {
  return qor::win::unique_hfile(::CreateFileW(scene.Path(L"folder").c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::string VolumeAcls(const std::wstring& root) {
  DWORD flags = 0;
  if (!::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    return CallOutcome(FALSE);
  return qor::rules::AclOutcome(flags);
}

// The installer asks by the handle of a folder it holds.
std::string FolderVolumeAcls(const std::wstring& root) {
  const std::wstring folder = root + L"qor-rules";
  if (!::CreateDirectoryW(folder.c_str(), nullptr)) return CallOutcome(FALSE);
  const qor::win::scope_exit removeFolder([&] { ::RemoveDirectoryW(folder.c_str()); });
  const qor::win::unique_hfile held(::CreateFileW(folder.c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  DWORD flags = 0;
  if (!held || !::GetVolumeInformationByHandleW(held.get(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    return CallOutcome(FALSE);
  return qor::rules::AclOutcome(flags);
}

std::wstring SystemDriveRoot() {
  wchar_t windows[MAX_PATH];
  ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows, 3);
}

std::vector<Rule> Rules(const std::wstring& fatRoot) {
  return {
      {"rename a folder with nothing open below it", "success", kRenameSource,
       [] {
         Scene scene;
         scene.MakeFolder(L"folder");
         scene.MakeFolder(L"folder\\inner");
         return RenameFolder(scene);
       }},
      {"rename a folder while a file below it is open", "ERROR_ACCESS_DENIED", kRenameSource,
       [] {
         Scene scene;
         scene.MakeFolder(L"folder");
         scene.MakeFolder(L"folder\\inner");
         const auto file = scene.HoldFile(L"folder\\inner\\held.txt");
         return RenameFolder(scene);
       }},
      {"rename a folder holding a process's current folder", "ERROR_ACCESS_DENIED", kCurrentDirSource,
       [] {
         Scene scene;
         scene.MakeFolder(L"folder");
         const RunningSleeper sleeper(scene.CopySleeper(L"sleeper.exe"), scene.MakeFolder(L"folder\\inner"));
         return RenameFolder(scene);
       }},
      {"rename the folder that is a process's current folder", "ERROR_SHARING_VIOLATION", kCurrentDirSource,
       [] {
         Scene scene;
         const RunningSleeper sleeper(scene.CopySleeper(L"sleeper.exe"), scene.MakeFolder(L"folder"));
         return RenameFolder(scene);
       }},
      {"delete the image of a running process", "ERROR_ACCESS_DENIED", "DeleteFileW (a memory-mapped file)",
       [] {
         Scene scene;
         const std::wstring image = scene.CopySleeper(L"running.exe");
         const RunningSleeper sleeper(image, scene.Path(L""));
         return CallOutcome(::DeleteFileW(image.c_str()));
       }},
      {"rename the image of a running process", "success", kRenameSource,
       [] {
         Scene scene;
         const std::wstring image = scene.CopySleeper(L"running.exe");
         const RunningSleeper sleeper(image, scene.Path(L""));
         return CallOutcome(::MoveFileExW(image.c_str(), scene.Path(L"running.old").c_str(), 0));
       }},
      {"rename a folder held open without FILE_SHARE_DELETE", "ERROR_SHARING_VIOLATION", kShareDeleteSource,
       [] {
         Scene scene;
         scene.MakeFolder(L"folder");
         const auto held = HoldWithoutDeleteSharing(scene);
         return RenameFolder(scene);
       }},
      {"delete a folder held open without FILE_SHARE_DELETE", "ERROR_SHARING_VIOLATION", kShareDeleteSource,
       [] {
         Scene scene;
         const std::wstring folder = scene.MakeFolder(L"folder");
         const auto held = HoldWithoutDeleteSharing(scene);
         return CallOutcome(::RemoveDirectoryW(folder.c_str()));
       }},
      {"ACLs of the system drive (NTFS)", "FILE_PERSISTENT_ACLS", kAclSource,
       [] { return VolumeAcls(SystemDriveRoot()); }},
      {"ACLs of a FAT volume", "no FILE_PERSISTENT_ACLS", kAclSource,
       [fatRoot] { return fatRoot.empty() ? "no FAT volume given" : VolumeAcls(fatRoot); }},
      {"ACLs of a folder of a FAT volume, by its handle", "no FILE_PERSISTENT_ACLS",
       "GetVolumeInformationByHandleW, FILE_PERSISTENT_ACLS",
       [fatRoot] { return fatRoot.empty() ? "no FAT volume given" : FolderVolumeAcls(fatRoot); }},
  };
}

}  // namespace

int wmain(int argc, wchar_t** argv) { return qor::rules::PrintRuleTable(Rules(argc > 1 ? argv[1] : L"")) == 0 ? 0 : 1; }
