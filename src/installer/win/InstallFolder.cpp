#include "installer/win/InstallFolder.h"

#include <aclapi.h>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "core/FinalPath.h"
#include "installer/HeldFileRetry.h"
#include "installer/win/DirectoryTree.h"
#include "installer/win/Error.h"
#include "installer/win/HeldFolder.h"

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
// What lets a holder rename or delete the folder itself, and so put a folder
// of his own in its place. A drive root cannot be renamed.
constexpr ACCESS_MASK kRightsOverItself = DELETE;
// The allow-type entries besides ACCESS_ALLOWED_ACE_TYPE; the mask follows
// the header in each of them.
constexpr BYTE kAllowedCompound = 0x4;        // ACCESS_ALLOWED_COMPOUND_ACE_TYPE
constexpr BYTE kAllowedObject = 0x5;          // ACCESS_ALLOWED_OBJECT_ACE_TYPE
constexpr BYTE kAllowedCallback = 0x9;        // ACCESS_ALLOWED_CALLBACK_ACE_TYPE
constexpr BYTE kAllowedCallbackObject = 0xB;  // ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE
constexpr DWORD kObjectTypePresent = 0x1;     // ACE_OBJECT_TYPE_PRESENT
constexpr DWORD kInheritedObjectTypePresent = 0x2;

// An entry that grants: its mask, and whom (null when the entry names more
// than one party, as a compound entry for impersonation does).
struct Grant {
  ACCESS_MASK mask;
  PSID sid;
};

// The grant of an allow-type entry of any layout; nullopt for every other
// type (denials, audits, labels).
std::optional<Grant> GrantOf(const ACE_HEADER* header) {
  const auto* bytes = reinterpret_cast<const BYTE*>(header);
  const ACCESS_MASK mask = *reinterpret_cast<const ACCESS_MASK*>(bytes + sizeof(ACE_HEADER));
  const BYTE* sid = bytes + sizeof(ACE_HEADER) + sizeof(ACCESS_MASK);
  switch (header->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case kAllowedCallback:
      return Grant{mask, const_cast<BYTE*>(sid)};
    case kAllowedObject:
    case kAllowedCallbackObject: {
      const DWORD flags = *reinterpret_cast<const DWORD*>(sid);
      sid += sizeof(DWORD);
      if (flags & kObjectTypePresent) sid += sizeof(GUID);
      if (flags & kInheritedObjectTypePresent) sid += sizeof(GUID);
      return Grant{mask, const_cast<BYTE*>(sid)};
    }
    case kAllowedCompound:
      return Grant{mask, nullptr};
    default:
      return std::nullopt;
  }
}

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

// The drive root of a full path ("C:\\") and the names below it; a path
// without a drive letter is refused (a share is another machine's).
std::pair<std::wstring, std::vector<std::wstring>> SplitChain(const std::wstring& path) {
  if (IsRemoteFolder(path, false)) ThrowWin32(L"安装文件夹 " + path + L" 位于网络上", ERROR_NOT_SUPPORTED);
  if (path.size() < 3 || path[1] != L':' || path[2] != L'\\')
    ThrowWin32(L"无效的安装文件夹 " + path, ERROR_BAD_PATHNAME);
  std::vector<std::wstring> names;
  for (std::size_t start = 3; start < path.size();) {
    const std::size_t cut = std::min(path.find(L'\\', start), path.size());
    if (cut > start) names.push_back(path.substr(start, cut - start));
    start = cut + 1;
  }
  return {path.substr(0, 3), names};
}

void CheckFolderAbove(const std::wstring& path, HANDLE folder, PSID installingUser, bool belowDriveRoot) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = ::GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (read != ERROR_SUCCESS) ThrowWin32(L"无法读取文件夹的访问权限 " + path, read);
  const unique_hlocal held(descriptor);
  if (const auto reason = UnsafeFolderReason(descriptor, installingUser, belowDriveRoot))
    ThrowWin32(L"文件夹 " + path + L" 不安全：" + *reason, ERROR_ACCESS_DENIED);
}

// Every folder from the drive root down to the parent: from any of them that
// lets others rename it or delete or rename its entries, the way to the
// installation folder could be swapped for one of theirs after the installer
// is gone; through a link or junction in the chain, its owner could re-point
// the way at any time. Each folder is opened through the one above it as
// itself, never through a link, and checked on that handle; one that does
// not exist yet (a folder the merchant typed) is created there with the
// rights it inherits and checked the same way. The parent is answered held.
unique_hfile CheckFoldersAbove(const std::wstring& parent, PSID installingUser) {
  const auto [root, names] = SplitChain(parent);
  unique_hfile held(::CreateFileW(root.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_TRAVERSE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!held) ThrowLastError(L"无法打开文件夹 " + root);
  DWORD flags = 0;
  if (!::GetVolumeInformationByHandleW(held.get(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    ThrowLastError(L"无法读取磁盘的信息 " + root);
  if (OnRemoteVolume(held.get())) ThrowWin32(L"安装文件夹 " + parent + L" 位于网络上", ERROR_NOT_SUPPORTED);
  if (!(flags & FILE_PERSISTENT_ACLS))
    ThrowWin32(L"文件夹 " + parent + L" 所在的磁盘不支持访问权限（不是 NTFS）", ERROR_NOT_SUPPORTED);
  CheckFolderAbove(root, held.get(), installingUser, false);
  std::wstring path = root;
  for (const std::wstring& name : names) {
    path += (path.back() == L'\\' ? L"" : L"\\") + name;
    unique_hfile next = OpenFolderNoFollow(held.get(), name, READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_TRAVERSE,
                                           FolderDisposition::kOpenOrCreate, nullptr)
                            .handle;
    if (IsReparsePoint(next.get()))
      ThrowWin32(L"文件夹 " + path + L" 是一个链接，不能作为安装位置", ERROR_CANT_ACCESS_FILE);
    CheckFolderAbove(path, next.get(), installingUser, true);
    held = std::move(next);
  }
  return held;
}

// The name an existing installation folder steps aside to, and the ones a
// run cut short between the step aside and the last move in left behind.
constexpr wchar_t kAsideSuffix[] = L".QorInt-old";
constexpr int kAsideNames = 10;
constexpr ACCESS_MASK kInstallFolderAccess =
    READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES | FILE_TRAVERSE | FILE_LIST_DIRECTORY | DELETE;
// An entry of the folder opened to be renamed into another, file or folder.
constexpr ACCESS_MASK kEntryMoveAccess = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK kMoveAccess = DELETE | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

std::wstring AsideName(const std::wstring& name, int index) {
  return name + kAsideSuffix + (index == 0 ? std::wstring() : std::to_wstring(index));
}

// The entry name inside the held folder, opened to be moved: a folder of
// someone else's that denies even administrators is opened by the restore
// privilege. Throws Error naming path.
unique_hfile OpenToMove(HANDLE above, const std::wstring& name, const std::wstring& path) {
  unique_hfile entry = OpenEntryNoFollowIn(above, name, kMoveAccess);
  if (!entry && ::GetLastError() == ERROR_ACCESS_DENIED) {
    const EnabledPrivileges privileges{SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME, SE_BACKUP_NAME};
    entry = OpenEntryNoFollowIn(above, name, kMoveAccess, true);
  }
  if (!entry) ThrowLastError(L"无法接管已有的安装文件夹 " + path);
  return entry;
}

// The folders an earlier run stepped aside and did not empty.
std::vector<unique_hfile> OpenLeftAside(HANDLE above, const std::wstring& name) {
  std::vector<unique_hfile> asides;
  for (int i = 0; i < kAsideNames; ++i) {
    if (unique_hfile aside = OpenEntryNoFollowIn(above, AsideName(name, i), kMoveAccess))
      asides.push_back(std::move(aside));
  }
  return asides;
}

std::wstring FreeAsideName(HANDLE above, const std::wstring& name) {
  for (int i = 0; i < kAsideNames; ++i) {
    const unique_hfile taken = OpenEntryNoFollowIn(above, AsideName(name, i), FILE_READ_ATTRIBUTES);
    if (!taken && ::GetLastError() == ERROR_FILE_NOT_FOUND) return AsideName(name, i);
  }
  ThrowWin32(L"无法移开已有的安装文件夹 " + name, ERROR_ALREADY_EXISTS);
}

// Moves the entry name of the open folder from into the open folder to
// through the handles; a file another program holds (a scanner, a closing
// client) is waited for about two seconds. Answers false when to holds that
// name already (the one in to is newer) and it stays where it is. Throws
// Error naming the entry that cannot move.
bool MoveEntryInto(HANDLE from, HANDLE to, const std::wstring& name, const std::wstring& path,
                   const installer::HeldFileReport& held) {
  bool moved = true;
  installer::RetryWhileHeld(L"无法移动原来的", path + L"\\" + name, held, [&] {
    const unique_hfile entry = OpenEntryNoFollowIn(from, name, kEntryMoveAccess);
    if (!entry) return FALSE;
    try {
      RenameEntryInto(entry.get(), to, name);
    } catch (const Error& e) {
      if (e.Code() == ERROR_ALREADY_EXISTS || e.Code() == ERROR_FILE_EXISTS) {
        moved = false;
        return TRUE;
      }
      ::SetLastError(static_cast<DWORD>(e.Code()));
      return FALSE;
    }
    return TRUE;
  });
  return moved;
}

// Moves every entry of the open folder from into the open folder to. When
// one cannot move, those moved so far go back before the Error is thrown, so
// that from holds what it held.
void MoveEntriesInto(HANDLE from, HANDLE to, const std::wstring& path, const installer::HeldFileReport& held) {
  std::vector<std::wstring> names;
  if (const DWORD listed = ListFolderEntries(from, names); listed != ERROR_SUCCESS)
    ThrowWin32(L"无法读取原来的安装文件夹", listed);
  std::vector<std::wstring> moved;
  try {
    for (const std::wstring& name : names) {
      if (MoveEntryInto(from, to, name, path, held)) moved.push_back(name);
    }
  } catch (const Error&) {
    for (const std::wstring& name : moved) {
      if (const unique_hfile entry = OpenEntryNoFollowIn(to, name, kEntryMoveAccess)) {
        try {
          RenameEntryInto(entry.get(), from, name);
        } catch (const Error&) {
          // Left in the new folder, which then is not empty and stays.
        }
      }
    }
    throw;
  }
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

std::optional<std::wstring> UnsafeFolderReason(PSECURITY_DESCRIPTOR descriptor, PSID installingUser,
                                               bool belowDriveRoot) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner) return L"没有所有者";
  if (!IsAdministrator(owner, installingUser)) return L"所有者 " + SidText(owner) + L" 不是管理员";
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl)
    return L"没有访问控制列表，任何人都可以修改";
  const ACCESS_MASK weighed = kRightsOverChildren | (belowDriveRoot ? kRightsOverItself : 0);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* raw = nullptr;
    if (!::GetAce(dacl, i, &raw)) return L"访问控制列表无法读取";
    const auto* header = static_cast<const ACE_HEADER*>(raw);
    const auto grant = GrantOf(header);
    if (!grant || (header->AceFlags & INHERIT_ONLY_ACE) || !(grant->mask & weighed)) continue;
    if (!grant->sid) return L"访问控制列表中有无法判断的复合项";
    if (IsCreatorOrOwnerRights(grant->sid) || IsAdministrator(grant->sid, installingUser)) continue;
    if (grant->mask & kRightsOverChildren) return SidText(grant->sid) + L" 可以删除或改名其中的文件夹";
    return SidText(grant->sid) + L" 可以删除或改名这个文件夹";
  }
  return std::nullopt;
}

OpenedFolder SecureInstallFolder(const std::wstring& installFolder,
                                 const std::function<void(const std::wstring& path)>& held) {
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
  try {
    return OpenFolderNoFollow(above.get(), name, kInstallFolderAccess, FolderDisposition::kCreate, descriptor);
  } catch (const Error& e) {
    if (e.Code() != ERROR_ALREADY_EXISTS && e.Code() != ERROR_FILE_EXISTS) throw;
  }
  // Whatever stands there (a folder someone else made and may still hold
  // open with the right to rewrite its DACL, a link, an earlier
  // installation) is never made ours in place: it steps aside, a new folder
  // with our DACL takes the name, and only then do its entries move in.
  std::vector<unique_hfile> asides = OpenLeftAside(above.get(), name);
  unique_hfile existing = OpenToMove(above.get(), name, path);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(existing.get(), &info)) ThrowLastError(L"无法读取 " + path);
  if (!(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    ThrowWin32(L"安装文件夹的位置上有一个文件 " + path, ERROR_ALREADY_EXISTS);
  const std::wstring asideName = FreeAsideName(above.get(), name);
  RenameEntryInto(existing.get(), above.get(), asideName);
  OpenedFolder fresh =
      OpenFolderNoFollow(above.get(), name, kInstallFolderAccess, FolderDisposition::kCreate, descriptor);
  // An entry that cannot move (a file held without sharing delete) puts
  // the existing folder back under its name, whole, before the refusal:
  // the installation that works stays as it was.
  if (!IsReparsePoint(existing.get())) {
    try {
      MoveEntriesInto(existing.get(), fresh.handle.get(), path, held);
    } catch (const Error&) {
      DeleteFolderIfEmpty(fresh.handle.get());
      fresh.handle.reset();
      try {
        RenameEntryInto(existing.get(), above.get(), name);
      } catch (const Error&) {
        // Stays under the step-aside name, where the next run moves it in.
      }
      throw;
    }
  }
  DeleteFolderIfEmpty(existing.get());
  for (const unique_hfile& aside : asides) {
    if (IsReparsePoint(aside.get())) continue;
    try {
      MoveEntriesInto(aside.get(), fresh.handle.get(), path, held);
    } catch (const Error&) {
      // What an earlier run left aside waits for the next one.
      continue;
    }
    DeleteFolderIfEmpty(aside.get());
  }
  fresh.created = false;
  return fresh;
}

void DeleteFolderIfEmpty(HANDLE folder) {
  // Refused with ERROR_DIR_NOT_EMPTY when anything is in it.
  FILE_DISPOSITION_INFO disposition{TRUE};
  ::SetFileInformationByHandle(folder, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace qor::win
