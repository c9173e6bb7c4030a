#include "installer/InstallFolder.h"

#include <aclapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <map>
#include <vector>

#include "core/FinalPath.h"
#include "installer/FolderRights.h"
#include "installer/HeldFileRetry.h"
#include "installer/win/DirectoryTree.h"
#include "installer/win/Error.h"
#include "installer/win/HeldFolder.h"
#include "installer/win/NtFolder.h"

namespace qor::installer {
namespace {

using win::FolderDisposition;
using win::IsReparsePoint;
using win::OnRemoteVolume;
using win::OpenEntryNoFollowIn;
using win::OpenFolderNoFollow;
using win::ThrowLastError;
using win::ThrowWin32;
using win::unique_hfile;
using win::unique_hlocal;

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
  const unique_hlocal descriptor = SecurityOf(folder, path);
  if (const auto reason = UnsafeFolderReason(descriptor.get(), installingUser, belowDriveRoot))
    ThrowWin32(L"文件夹 " + path + L" 不安全：" + *reason, ERROR_ACCESS_DENIED);
}

// Every folder from the drive root down to the parent: from any of them that
// lets others rename it or delete or rename its entries, the way to the
// installation folder could be swapped for one of theirs after the installer
// is gone; through a link or junction in the chain, its owner could re-point
// the way at any time. Each folder is opened through the one above it as
// itself, never through a link, and checked on that handle; one that does
// not exist yet (a folder the merchant typed) is created there with the
// rights it inherits and checked the same way, unless create is false. The
// parent is answered held.
unique_hfile CheckFoldersAbove(const std::wstring& parent, PSID installingUser, bool create) {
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
    unique_hfile next =
        OpenFolderNoFollow(held.get(), name, READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_TRAVERSE,
                           create ? FolderDisposition::kOpenOrCreate : FolderDisposition::kOpen, nullptr)
            .handle;
    if (IsReparsePoint(next.get()))
      ThrowWin32(L"文件夹 " + path + L" 是一个链接，不能作为安装位置", ERROR_CANT_ACCESS_FILE);
    CheckFolderAbove(path, next.get(), installingUser, true);
    held = std::move(next);
  }
  return held;
}

// The held installation folder's access: read and rewrite its rights, list
// and reach what it holds. Not the right to delete it, but for a folder this
// run made (it goes again when nothing was installed into it): a handle
// with that right keeps every program that opens the folder without sharing
// delete out of it, a window listing it among them.
constexpr ACCESS_MASK kInstallFolderAccess =
    READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES | FILE_TRAVERSE | FILE_LIST_DIRECTORY | SYNCHRONIZE;
constexpr ACCESS_MASK kCreatedFolderAccess = kInstallFolderAccess | DELETE;
// An entry below it, opened to read its owner: no data access, so no
// program that holds it without sharing stands in the way.
constexpr ACCESS_MASK kOwnerAccess = READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// A folder below it, opened to walk through.
constexpr ACCESS_MASK kWalkAccess =
    READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE;
// An entry that moves out.
constexpr ACCESS_MASK kMoveAccess = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// A folder that entries move into.
constexpr ACCESS_MASK kKeptAccess =
    FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr wchar_t kKeptSuffix[] = L".QorInt-kept";
constexpr int kKeptNames = 10;

std::wstring Joined(const std::wstring& folder, const std::wstring& name) {
  return folder.empty() ? name : folder + L"\\" + name;
}

// The way to the installation folder checked and held, its parent held; the
// folder itself not looked at yet.
InstallFolder CheckWay(const std::wstring& installFolder, bool create) {
  InstallFolder folder;
  folder.path = FullPath(installFolder);
  const auto [parent, name] = SplitLast(folder.path);
  if (parent.empty() || name.empty()) ThrowWin32(L"无效的安装文件夹 " + installFolder, ERROR_BAD_PATHNAME);
  const std::vector<BYTE> installingUser = InstallingUserWithoutUac();
  folder.above =
      CheckFoldersAbove(parent, installingUser.empty() ? nullptr : const_cast<BYTE*>(installingUser.data()), create);
  return folder;
}

// The existing folder name inside above, held as it is. One that denies even
// administrators the rights to rewrite its owner and DACL (a folder someone
// else made) is opened by the backup and restore privileges.
unique_hfile OpenExisting(HANDLE above, const std::wstring& name, const std::wstring& path) {
  unique_hfile folder;
  try {
    folder = OpenFolderNoFollow(above, name, kInstallFolderAccess, FolderDisposition::kOpen, nullptr).handle;
  } catch (const win::Error& e) {
    if (e.Code() != ERROR_ACCESS_DENIED) throw;
    const EnabledPrivileges privileges{SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME, SE_BACKUP_NAME};
    folder = OpenFolderNoFollow(above, name, kInstallFolderAccess, FolderDisposition::kOpen, nullptr, true).handle;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(folder.get(), &info)) ThrowLastError(L"无法读取 " + path);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    ThrowWin32(L"安装文件夹 " + path + L" 是一个链接，不能作为安装位置", ERROR_CANT_ACCESS_FILE);
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    ThrowWin32(L"安装文件夹的位置上有一个文件 " + path, ERROR_ALREADY_EXISTS);
  return folder;
}

bool IsOurs(HANDLE folder, const std::wstring& path) {
  const std::vector<BYTE> installingUser = InstallingUserWithoutUac();
  const unique_hlocal descriptor = SecurityOf(folder, path);
  return IsInstallFolderDescriptor(descriptor.get(),
                                   installingUser.empty() ? nullptr : const_cast<BYTE*>(installingUser.data()));
}

// Where entries that stay out of the installation folder go: a folder of
// this run's own beside it, made when the first one moves. Whatever already
// stands under such a name (left by an earlier run, or put there by someone
// else) is never opened, read or used.
class KeptFolder {
 public:
  KeptFolder(HANDLE above, std::wstring parentPath, std::wstring name)
      : above_(above), parentPath_(std::move(parentPath)), name_(std::move(name)) {}

  // The folder below the kept one that mirrors relative (empty: the kept
  // folder itself), made on the way and held for the rest of the walk; its
  // path in *path.
  HANDLE FolderFor(const std::wstring& relative, std::wstring* path) {
    if (!root_) Create();
    HANDLE folder = root_.get();
    *path = rootPath_;
    std::wstring reached;
    for (std::size_t start = 0; start < relative.size();) {
      const std::size_t cut = std::min(relative.find(L'\\', start), relative.size());
      const std::wstring name = relative.substr(start, cut - start);
      reached = Joined(reached, name);
      unique_hfile& held = below_[reached];
      if (!held) held = OpenFolderNoFollow(folder, name, kKeptAccess, FolderDisposition::kOpenOrCreate, nullptr).handle;
      folder = held.get();
      *path += L"\\" + name;
      start = cut + 1;
    }
    return folder;
  }

 private:
  void Create() {
    for (int i = 0; i < kKeptNames; ++i) {
      const std::wstring name = name_ + kKeptSuffix + (i == 0 ? std::wstring() : std::to_wstring(i));
      try {
        root_ = OpenFolderNoFollow(above_, name, kKeptAccess, FolderDisposition::kCreate, nullptr).handle;
        rootPath_ = Joined(parentPath_, name);
        return;
      } catch (const win::Error& e) {
        if (e.Code() != ERROR_ALREADY_EXISTS && e.Code() != ERROR_FILE_EXISTS) throw;
      }
    }
    ThrowWin32(L"无法为安装文件夹中不属于管理员的文件新建文件夹 " + Joined(parentPath_, name_ + kKeptSuffix),
               ERROR_ALREADY_EXISTS);
  }

  HANDLE above_;
  std::wstring parentPath_;
  std::wstring name_;
  unique_hfile root_;
  std::wstring rootPath_;
  std::map<std::wstring, unique_hfile> below_;
};

struct Walk {
  PSID installingUser;
  KeptFolder& kept;
  const KeptOutReport& report;
  std::wstring installPath;
};

// Every entry of the open folder (relative below the installation folder)
// that administrators do not own moves into the kept folder; folders that
// they own are walked in turn. Links are judged by their own owner and never
// followed.
void KeepOutForeignEntries(HANDLE folder, const std::wstring& relative, const Walk& walk) {
  std::vector<std::wstring> names;
  if (const DWORD listed = win::ListFolderEntries(folder, names); listed != ERROR_SUCCESS)
    ThrowWin32(L"无法读取安装文件夹 " + Joined(walk.installPath, relative), listed);
  for (const std::wstring& name : names) {
    const std::wstring entryRelative = Joined(relative, name);
    const std::wstring path = walk.installPath + L"\\" + entryRelative;
    const unique_hfile entry = OpenEntryNoFollowIn(folder, name, kOwnerAccess, true);
    if (!entry) ThrowLastError(L"无法打开 " + path);
    const unique_hlocal descriptor = SecurityOf(entry.get(), path);
    const PSID owner = OwnerOf(descriptor.get());
    if (owner && IsAdministratorSid(owner, walk.installingUser)) {
      BY_HANDLE_FILE_INFORMATION info;
      if (!::GetFileInformationByHandle(entry.get(), &info)) ThrowLastError(L"无法读取 " + path);
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        KeepOutForeignEntries(
            OpenFolderNoFollow(folder, name, kWalkAccess, FolderDisposition::kOpen, nullptr, true).handle.get(),
            entryRelative, walk);
      continue;
    }
    std::wstring targetPath;
    const HANDLE target = walk.kept.FolderFor(relative, &targetPath);
    RetryWhileHeld(L"无法移出不属于管理员的", path, walk.report, [&] {
      const unique_hfile moving = OpenEntryNoFollowIn(folder, name, kMoveAccess, true);
      if (!moving) return FALSE;
      try {
        win::RenameEntryInto(moving.get(), target, name);
      } catch (const win::Error& e) {
        ::SetLastError(static_cast<DWORD>(e.Code()));
        return FALSE;
      }
      return TRUE;
    });
    walk.report(L"未放入安装文件夹(所有者 " + (owner ? SidText(owner) : std::wstring(L"无")) + L"):" + path + L" -> " +
                targetPath + L"\\" + name);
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

InstallFolder HoldInstallFolder(const std::wstring& installFolder) {
  InstallFolder folder = CheckWay(installFolder, true);
  const std::wstring name = SplitLast(folder.path).second;
  const unique_hlocal descriptor = InstallFolderDescriptor();
  try {
    folder.handle =
        OpenFolderNoFollow(folder.above.get(), name, kCreatedFolderAccess, FolderDisposition::kCreate, descriptor.get())
            .handle;
    folder.created = folder.ours = true;
    return folder;
  } catch (const win::Error& e) {
    if (e.Code() != ERROR_ALREADY_EXISTS && e.Code() != ERROR_FILE_EXISTS) throw;
  }
  folder.handle = OpenExisting(folder.above.get(), name, folder.path);
  folder.ours = IsOurs(folder.handle.get(), folder.path);
  return folder;
}

InstallFolder HoldOwnInstallFolder(const std::wstring& installFolder) {
  InstallFolder folder = CheckWay(installFolder, false);
  folder.handle = OpenExisting(folder.above.get(), SplitLast(folder.path).second, folder.path);
  folder.ours = IsOurs(folder.handle.get(), folder.path);
  if (!folder.ours)
    ThrowWin32(L"文件夹 " + folder.path + L" 不是安装程序建立的（所有者或访问权限不同）", ERROR_ACCESS_DENIED);
  return folder;
}

void AdoptInstallFolder(InstallFolder& folder, const KeptOutReport& report) {
  const EnabledPrivileges privileges{SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME, SE_BACKUP_NAME};
  const unique_hlocal descriptor = InstallFolderDescriptor();
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted);
  // Owner and rights first: from here on nobody but administrators can put
  // anything new below it, so the walk below sees all there is.
  const DWORD set =
      ::SetSecurityInfo(folder.handle.get(), SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        OwnerOf(descriptor.get()), nullptr, dacl, nullptr);
  if (set != ERROR_SUCCESS) ThrowWin32(L"无法接管已有的安装文件夹 " + folder.path, set);
  const auto [parent, name] = SplitLast(folder.path);
  KeptFolder kept(folder.above.get(), parent.back() == L'\\' ? parent.substr(0, parent.size() - 1) : parent, name);
  const std::vector<BYTE> installingUser = InstallingUserWithoutUac();
  KeepOutForeignEntries(
      folder.handle.get(), L"",
      Walk{installingUser.empty() ? nullptr : const_cast<BYTE*>(installingUser.data()), kept, report, folder.path});
  folder.ours = true;
}

void DeleteFolderIfEmpty(HANDLE folder) {
  // Refused with ERROR_DIR_NOT_EMPTY when anything is in it.
  FILE_DISPOSITION_INFO disposition{TRUE};
  ::SetFileInformationByHandle(folder, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace qor::installer
