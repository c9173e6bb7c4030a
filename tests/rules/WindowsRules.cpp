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
#include "installer/win/Strings.h"

// After the project's headers, which set the switches of <windows.h>.
#include <aclapi.h>
#include <sddl.h>

namespace {

using qor::rules::CallOutcome;
using qor::rules::Rule;
using qor::rules::RunningSleeper;
using qor::rules::Scene;

// Where each rule's expected result is documented; it is printed in the last column.
constexpr const char* kRenameSource = "MS-FSA 2.1.5.14, FileRenameInformation";
constexpr const char* kCurrentDirSource = "SetCurrentDirectory; MS-FSA 2.1.5.14";
constexpr const char* kShareDeleteSource = "CreateFileW, FILE_SHARE_DELETE";
constexpr const char* kAclSource = "GetVolumeInformationW, FILE_PERSISTENT_ACLS";

// Flags 0 means the move neither replaces an existing target nor copies across volumes. Both names
// are in one scratch folder.
std::string RenameFolder(const Scene& scene) {
  return CallOutcome(::MoveFileExW(scene.Path(L"folder").c_str(), scene.Path(L"renamed").c_str(), 0));
}

// Holds the scene's folder without FILE_SHARE_DELETE, as another program may.
qor::win::unique_hfile HoldWithoutDeleteSharing(const Scene& scene) {
  // FILE_BACKUP_SEMANTICS lets CreateFileW open a folder. The handle is returned unchecked, so if
  // the open fails, the rename or delete that follows is measured with nothing holding the folder.
  return qor::win::unique_hfile(::CreateFileW(scene.Path(L"folder").c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Only the file-system flags are asked for. If the call fails, the error name is returned instead
// of either flag text.
std::string VolumeAcls(const std::wstring& root) {
  DWORD flags = 0;
  if (!::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    return CallOutcome(FALSE);
  return qor::rules::AclOutcome(flags);
}

// The installer asks by the handle of a folder it holds.
std::string FolderVolumeAcls(const std::wstring& root) {
  // root must end in a backslash for this path to fall inside it. A leftover folder from an
  // earlier run makes creation fail, and that error becomes the outcome.
  const std::wstring folder = root + L"qor-rules";
  if (!::CreateDirectoryW(folder.c_str(), nullptr)) return CallOutcome(FALSE);
  // removeFolder is declared before held, so it runs after the handle closes, and the folder is no
  // longer open when it is removed.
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
  // The first three characters are the drive root; C:\Windows gives C:\.
  return std::wstring(windows, 3);
}

// Owner Administrators and a protected DACL, as the installer gives its folder.
constexpr wchar_t kFolderDescriptor[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";

// Sets owner and protected DACL through one handle of a new folder and reads
// them back through another: "as set", or the descriptor read back.
std::string FolderDescriptorReadBack(const Scene& scene) {
  PSECURITY_DESCRIPTOR wanted = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kFolderDescriptor, SDDL_REVISION_1, &wanted, nullptr))
    return CallOutcome(FALSE);
  const qor::win::unique_hlocal heldWanted(wanted);
  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  ::GetSecurityDescriptorOwner(wanted, &owner, &defaulted);
  ::GetSecurityDescriptorDacl(wanted, &present, &dacl, &defaulted);
  // MakeFolder throws if the folder cannot be made, and PrintRuleTable prints that as not
  // measured.
  const std::wstring folder = scene.MakeFolder(L"folder");
  const auto open = [&](DWORD access) {
    return qor::win::unique_hfile(::CreateFileW(folder.c_str(), access,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  };
  {
    // The inner block closes this handle before the second open, so the read-back goes through a
    // separate handle.
    const qor::win::unique_hfile held = open(READ_CONTROL | WRITE_OWNER | WRITE_DAC);
    if (!held) return CallOutcome(FALSE);
    const DWORD set =
        ::SetSecurityInfo(held.get(), SE_FILE_OBJECT,
                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                          owner, nullptr, dacl, nullptr);
    if (set != ERROR_SUCCESS) return "SetSecurityInfo: error " + std::to_string(set);
  }
  const qor::win::unique_hfile held = open(READ_CONTROL);
  if (!held) return CallOutcome(FALSE);
  PSECURITY_DESCRIPTOR readBack = nullptr;
  // Only the owner and the DACL are asked for. A protected DACL shows as the P after D: in the
  // string, so a lost protection changes the text.
  const DWORD got =
      ::GetSecurityInfo(held.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &readBack);
  if (got != ERROR_SUCCESS) return "GetSecurityInfo: error " + std::to_string(got);
  const qor::win::unique_hlocal heldReadBack(readBack);
  LPWSTR text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
          readBack, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
    return CallOutcome(FALSE);
  const qor::win::unique_hlocal heldText(text);
  // The comparison is exact text, so any change in the ACEs or their order also shows as a
  // difference, printed as the descriptor read back.
  return std::wstring(text) == kFolderDescriptor ? "as set" : qor::win::WideToUtf8(text);
}

// Each measure builds its own Scene, which is removed when the measure returns. The expected
// strings are the exact texts CallOutcome and AclOutcome produce.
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
         // file stays open until the lambda returns, so the rename runs while it is held.
         const auto file = scene.HoldFile(L"folder\\inner\\held.txt");
         return RenameFolder(scene);
       }},
      {"rename a folder holding a process's current folder", "ERROR_ACCESS_DENIED", kCurrentDirSource,
       [] {
         Scene scene;
         scene.MakeFolder(L"folder");
         // The sleeper's current folder is folder\inner, one level below the folder renamed. It is
         // declared after scene, so the process goes before the scene removes its folder.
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
         // The image runs from the scene's own folder, which Path of an empty name gives as its
         // current folder.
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
      {"a folder's security descriptor reads back as it was set", "as set", "SetSecurityInfo; GetSecurityInfo",
       [] { return FolderDescriptorReadBack(Scene()); }},
  };
}

}  // namespace

// Exits with 0 only when no rule differs. With no argument, the FAT root is empty.
int wmain(int argc, wchar_t** argv) { return qor::rules::PrintRuleTable(Rules(argc > 1 ? argv[1] : L"")) == 0 ? 0 : 1; }
