#include "installer/win/InstallFolder.h"

#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <vector>

#include "installer/win/Error.h"

namespace qor::win {
namespace {

// Owner Administrators; protected (nothing inherited from the folder above):
// full control for Administrators and SYSTEM, read and execute for Users,
// passed on to every file and folder below.
constexpr wchar_t kInstallFolderSecurity[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)";
constexpr wchar_t kTrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
constexpr wchar_t kUacPolicyKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
// What lets a holder delete or rename the entries of a folder, or give
// himself that right.
constexpr ACCESS_MASK kRightsOverChildren = FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL;

std::wstring SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return L"?";
  const unique_hlocal held(text);
  return text;
}

bool IsSid(PSID sid, const wchar_t* text) {
  PSID other = nullptr;
  if (!::ConvertStringSidToSidW(text, &other)) return false;
  const unique_hlocal held(other);
  return ::EqualSid(sid, other);
}

bool IsAdministrator(PSID sid, PSID installingUser) {
  return ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid) ||
         IsSid(sid, kTrustedInstaller) || (installingUser && ::EqualSid(sid, installingUser));
}

// Entries for "whoever creates or owns the object" grant nothing by
// themselves here: a creator's entry only shapes what is created below, and
// the owner's rights are judged through the owner.
bool IsCreatorOrOwnerRights(PSID sid) {
  return ::IsWellKnownSid(sid, WinCreatorOwnerSid) || ::IsWellKnownSid(sid, WinCreatorGroupSid) ||
         IsSid(sid, L"S-1-3-4");  // OWNER RIGHTS
}

// The installing account's SID when User Account Control is off (EnableLUA
// 0): then every process of that administrator carries the Administrators
// group, and a folder that it owns is an administrator's.
std::vector<BYTE> InstallingUserWithoutUac() {
  DWORD enableLua = 1;
  DWORD size = sizeof enableLua;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, kUacPolicyKey, L"EnableLUA", RRF_RT_REG_DWORD, nullptr, &enableLua, &size) !=
          ERROR_SUCCESS ||
      enableLua != 0)
    return {};
  unique_handle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  std::vector<BYTE> user(SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER));
  DWORD needed = 0;
  if (!::GetTokenInformation(token.get(), TokenUser, user.data(), static_cast<DWORD>(user.size()), &needed)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  std::vector<BYTE> copy(::GetLengthSid(sid));
  ::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
  return copy;
}

// Enables privileges for its lifetime and puts the token back as it was.
class EnabledPrivileges {
 public:
  explicit EnabledPrivileges(std::initializer_list<const wchar_t*> names) {
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token_.put())) return;
    std::vector<BYTE> buffer(sizeof(TOKEN_PRIVILEGES) + names.size() * sizeof(LUID_AND_ATTRIBUTES));
    auto* wanted = reinterpret_cast<TOKEN_PRIVILEGES*>(buffer.data());
    for (const wchar_t* name : names) {
      LUID_AND_ATTRIBUTES& entry = wanted->Privileges[wanted->PrivilegeCount];
      if (!::LookupPrivilegeValueW(nullptr, name, &entry.Luid)) continue;
      entry.Attributes = SE_PRIVILEGE_ENABLED;
      ++wanted->PrivilegeCount;
    }
    previous_.resize(buffer.size());
    DWORD size = 0;
    if (!::AdjustTokenPrivileges(token_.get(), FALSE, wanted, static_cast<DWORD>(previous_.size()),
                                 reinterpret_cast<TOKEN_PRIVILEGES*>(previous_.data()), &size))
      previous_.clear();
  }
  ~EnabledPrivileges() {
    if (!previous_.empty())
      ::AdjustTokenPrivileges(token_.get(), FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(previous_.data()), 0, nullptr,
                              nullptr);
  }
  EnabledPrivileges(const EnabledPrivileges&) = delete;
  EnabledPrivileges& operator=(const EnabledPrivileges&) = delete;

 private:
  unique_handle token_;
  std::vector<BYTE> previous_;
};

// The folder above path (a drive root keeps its "\"), and the last name.
std::pair<std::wstring, std::wstring> SplitLast(const std::wstring& path) {
  const auto cut = path.rfind(L'\\');
  if (cut == std::wstring::npos) return {std::wstring(), path};
  std::wstring parent = path.substr(0, cut);
  if (parent.size() == 2 && parent[1] == L':') parent += L'\\';
  return {parent, path.substr(cut + 1)};
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) ThrowLastError(L"无效的安装文件夹 " + path);
  std::wstring full(size, L'\0');
  full.resize(::GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
  return full;
}

// The folder opened, links followed (the rights that count are those of the
// folder the path reaches); held against renames unless shareDelete.
unique_hfile OpenExistingFolder(const std::wstring& path, DWORD access, bool shareDelete) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (shareDelete ? FILE_SHARE_DELETE : 0);
  unique_hfile folder(
      ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) ThrowLastError(L"无法打开文件夹 " + path);
  return folder;
}

void CheckFolderAbove(const std::wstring& path, HANDLE folder, PSID installingUser) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = ::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (read != ERROR_SUCCESS) ThrowWin32(L"无法读取文件夹的访问权限 " + path, read);
  const unique_hlocal held(descriptor);
  if (const auto reason = UnsafeFolderReason(descriptor, installingUser))
    ThrowWin32(L"文件夹 " + path + L" 不安全：" + *reason, ERROR_ACCESS_DENIED);
}

// Every folder from the parent up to the drive root: from any of them that
// lets others delete or rename its entries, the way to the installation
// folder could be swapped for one of theirs after the installer is gone.
unique_hfile CheckFoldersAbove(const std::wstring& parent, PSID installingUser) {
  // The parent is held until the installation folder inside it is held.
  unique_hfile held = OpenExistingFolder(parent, READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_TRAVERSE, false);
  DWORD flags = 0;
  if (!::GetVolumeInformationByHandleW(held.get(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    ThrowLastError(L"无法读取磁盘的信息 " + parent);
  if (!(flags & FILE_PERSISTENT_ACLS))
    ThrowWin32(L"文件夹 " + parent + L" 所在的磁盘不支持访问权限（不是 NTFS）", ERROR_NOT_SUPPORTED);
  CheckFolderAbove(parent, held.get(), installingUser);
  for (std::wstring folder = parent;;) {
    const std::wstring above = SplitLast(folder).first;
    if (above.empty() || above == folder) break;
    CheckFolderAbove(above, OpenExistingFolder(above, READ_CONTROL, true).get(), installingUser);
    folder = above;
  }
  return held;
}

// The existing folder given the installer's owner and rights, which reach
// what is below it by inheritance.
void TakeOver(const std::wstring& path, HANDLE folder, PSECURITY_DESCRIPTOR descriptor) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(folder, &info)) ThrowLastError(L"无法读取文件夹 " + path);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    ThrowWin32(L"安装文件夹 " + path + L" 是一个链接", ERROR_CANT_ACCESS_FILE);
  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL defaulted = FALSE;
  BOOL present = FALSE;
  ::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
  ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  const DWORD set =
      ::SetSecurityInfo(folder, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        owner, nullptr, dacl, nullptr);
  if (set != ERROR_SUCCESS) ThrowWin32(L"无法接管已有的安装文件夹 " + path, set);
}

}  // namespace

std::wstring DefaultProgramsFolder() {
#if defined(_WIN64)
  const KNOWNFOLDERID& programs = FOLDERID_ProgramFiles;
#else
  const KNOWNFOLDERID& programs = FOLDERID_ProgramFilesX86;
#endif
  PWSTR path = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(programs, 0, nullptr, &path);
  std::wstring folder = SUCCEEDED(hr) && path ? path : L"";
  ::CoTaskMemFree(path);
  return folder;
}

std::optional<std::wstring> UnsafeFolderReason(PSECURITY_DESCRIPTOR descriptor, PSID installingUser) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner) return L"没有所有者";
  if (!IsAdministrator(owner, installingUser)) return L"所有者 " + SidText(owner) + L" 不是管理员";
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl)
    return L"没有访问控制列表，任何人都可以修改";
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* raw = nullptr;
    if (!::GetAce(dacl, i, &raw)) return L"访问控制列表无法读取";
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
    const PSID sid = const_cast<DWORD*>(&ace->SidStart);
    if (IsCreatorOrOwnerRights(sid) || IsAdministrator(sid, installingUser)) continue;
    if (ace->Mask & kRightsOverChildren) return SidText(sid) + L" 可以删除或改名其中的文件夹";
  }
  return std::nullopt;
}

OpenedFolder SecureInstallFolder(const std::wstring& installFolder) {
  const std::wstring path = FullPath(installFolder);
  const auto [parent, name] = SplitLast(path);
  if (parent.empty() || name.empty()) ThrowWin32(L"无效的安装文件夹 " + installFolder, ERROR_BAD_PATHNAME);
  std::vector<BYTE> installingUser = InstallingUserWithoutUac();
  const unique_hfile above = CheckFoldersAbove(parent, installingUser.empty() ? nullptr : installingUser.data());

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kInstallFolderSecurity, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
    ThrowLastError(L"无法生成文件夹的访问权限");
  const unique_hlocal heldDescriptor(descriptor);
  constexpr ACCESS_MASK kAccess =
      READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES | FILE_TRAVERSE | DELETE;
  OpenedFolder folder;
  std::optional<EnabledPrivileges> privileges;
  try {
    folder = OpenFolderNoFollow(above.get(), name, kAccess, FolderDisposition::kOpenOrCreate, descriptor);
  } catch (const Error& e) {
    if (e.Code() != ERROR_ACCESS_DENIED) throw;
    // A folder of someone else's that denies even administrators: the
    // privileges to take ownership and to restore give the installer its
    // owner and DACL regardless.
    privileges.emplace(std::initializer_list<const wchar_t*>{SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME});
    try {
      folder = OpenFolderNoFollow(above.get(), name, kAccess, FolderDisposition::kOpenOrCreate, descriptor, true);
    } catch (const Error& denied) {
      ThrowWin32(L"无法接管已有的安装文件夹 " + path, static_cast<DWORD>(denied.Code()));
    }
  }
  if (!folder.created) TakeOver(path, folder.handle.get(), descriptor);
  return folder;
}

void DeleteFolderIfEmpty(HANDLE folder) {
  // Refused with ERROR_DIR_NOT_EMPTY when anything is in it.
  FILE_DISPOSITION_INFO disposition{TRUE};
  ::SetFileInformationByHandle(folder, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace qor::win
