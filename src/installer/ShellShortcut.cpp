/*
 * Makes shell links (.lnk) to a program through the shell's IShellLinkW object, in one of two
 * ways. CreateShortcut finds the folder from a CSIDL and an optional sub-folder and lets
 * IPersistFile save the link by path. CreateShortcutNoFollow instead turns the link into bytes in
 * memory through IPersistStream, then opens the target folder without following links and may
 * check its owner. It then removes whatever entry holds the name and writes the bytes into a new
 * file, all through that folder's handle. UserDesktopFolder and GetPath answer folder paths from
 * the known folders and from CSIDLs.
 */
#include "installer/ShellShortcut.h"

#include <objbase.h>
#include <shlobj.h>
#include "installer/win/QorWindows.h"

#include <knownfolders.h>

#include <vector>

#include "installer/FolderRights.h"
#include "installer/win/ComPtr.h"
#include "installer/win/DirectoryTree.h"
#include "installer/win/Error.h"
#include "installer/win/FileSystem.h"
#include "installer/win/NtFolder.h"

using qor::win::com_ptr;
using qor::win::DirectoryExists;
using qor::win::FileExists;
using qor::win::ForceDirectories;

namespace {

// The file-name part after the last "\" or ":", without the text from its last "." on.
std::wstring NameWithoutExtension(const std::wstring& path) {
  // For example, "C:\App\tool.v2.exe" gives "tool.v2.exe" after the last "\", then "tool.v2"; a
  // name without a dot is kept whole, and "C:tool.exe" gives "tool".
  const auto cut = path.find_last_of(L"\\:");
  std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
  const auto dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

// The folder part, trailing "\" kept.
std::wstring FolderPart(const std::wstring& path) {
  // For example, "C:\App\tool.exe" gives "C:\App\"; a bare file name gives an empty folder.
  const auto cut = path.find_last_of(L"\\:");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

// The shell link object pointing at the program, started in its folder.
com_ptr<IShellLinkW> ShellLinkTo(const std::wstring& exe) {
  com_ptr<IShellLinkW> link;
  // Needs COM initialised on the calling thread; only the object's creation raises on failure.
  qor::win::ThrowIfFailed(
      ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()),
      L"无法创建快捷方式对象");
  // The results of SetPath and SetWorkingDirectory are not checked.
  link->SetPath(exe.c_str());
  link->SetWorkingDirectory(FolderPart(exe).c_str());
  return link;
}

// The bytes of the link file the object would save.
std::string LinkFileBytes(const com_ptr<IShellLinkW>& link) {
  com_ptr<IPersistStream> persist;
  qor::win::ThrowIfFailed(link.As(IID_IPersistStream, persist), L"快捷方式对象不支持 IPersistStream");
  com_ptr<IStream> stream;
  // TRUE hands the memory to the stream, so it is freed when the stream is released at the end of
  // this function.
  qor::win::ThrowIfFailed(::CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), L"无法创建内存流");
  qor::win::ThrowIfFailed(persist->Save(stream.get(), TRUE), L"无法生成快捷方式");
  HGLOBAL memory = nullptr;
  qor::win::ThrowIfFailed(::GetHGlobalFromStream(stream.get(), &memory), L"无法读取内存流");
  // The byte count comes from Stat, not from the size of the memory block, which may be larger
  // than what Save wrote.
  STATSTG stat{};
  qor::win::ThrowIfFailed(stream->Stat(&stat, STATFLAG_NONAME), L"无法读取内存流");
  const void* bytes = ::GlobalLock(memory);
  if (!bytes) qor::win::ThrowLastError(L"无法读取内存流");
  // The bytes are copied while the block is locked; the copy outlives the stream.
  std::string copy(static_cast<const char*>(bytes), static_cast<std::size_t>(stat.cbSize.QuadPart));
  ::GlobalUnlock(memory);
  return copy;
}

// Refuses a folder whose owner is not the account this process runs as.
void CheckOwnedByUser(HANDLE folder, const std::wstring& path) {
  const qor::win::unique_hlocal descriptor = qor::installer::SecurityOf(folder, path);
  const PSID owner = qor::installer::OwnerOf(descriptor.get());
  qor::win::unique_handle token;
  // Room for a TOKEN_USER and the longest SID, so a single GetTokenInformation call is enough.
  std::vector<BYTE> user(SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER));
  DWORD needed = 0;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()) ||
      !::GetTokenInformation(token.get(), TokenUser, user.data(), static_cast<DWORD>(user.size()), &needed))
    qor::win::ThrowLastError(L"无法读取当前用户");
  // A descriptor without an owner is refused like a foreign owner; the error names the owner's
  // SID, or "无" when there is none.
  if (!owner || !::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid))
    qor::win::ThrowWin32(L"文件夹 " + path + L" 不属于当前用户（所有者 " +
                             (owner ? qor::installer::SidText(owner) : std::wstring(L"无")) + L"），快捷方式没有写入",
                         ERROR_ACCESS_DENIED);
}

}  // namespace

std::wstring UserDesktopFolder() {
  PWSTR path = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &path);
  // A failed lookup or a null path gives an empty string; the path is freed in either case, and
  // freeing null does nothing.
  std::wstring folder = SUCCEEDED(hr) && path ? path : L"";
  ::CoTaskMemFree(path);
  return folder;
}

bool CreateShortcutNoFollow(const std::wstring& Exe, const std::wstring& Lnk, const std::wstring& Folder,
                            bool ownedByUser) {
  // A missing program returns false before any COM object is made or any folder is opened.
  if (!FileExists(Exe)) return false;
  // The link bytes are made before the folder is opened, so a failing shell object touches no
  // folder.
  const std::string bytes = LinkFileBytes(ShellLinkTo(Exe));
  // Every later lookup goes through this handle, so renaming the folder's path after this point
  // cannot redirect the write.
  const qor::win::unique_hfile folder = qor::win::OpenEntryNoFollow(
      Folder, READ_CONTROL | FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
  if (!folder) qor::win::ThrowLastError(L"无法打开文件夹 " + Folder);
  if (qor::win::IsReparsePoint(folder.get()))
    qor::win::ThrowWin32(L"文件夹 " + Folder + L" 是一个链接，快捷方式没有写入", ERROR_CANT_ACCESS_FILE);
  // The owner is checked only on request, after the reparse test, against the same open handle.
  if (ownedByUser) CheckOwnedByUser(folder.get(), Folder);
  const std::wstring name = Lnk + L".lnk";
  // Whatever has the name goes as itself: a link is not followed, and a
  // second name of another file is only unlinked. A folder stays.
  if (const qor::win::unique_hfile old =
          qor::win::OpenEntryNoFollowIn(folder.get(), name, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE)) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(old.get(), &info)) qor::win::ThrowLastError(L"无法读取 " + name);
    // A real folder under the name raises; a folder-type reparse point such as a junction is
    // deleted as itself.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      qor::win::ThrowWin32(Folder + L"\\" + name + L" 是一个文件夹", ERROR_ALREADY_EXISTS);
    // Marks the entry for deletion; it goes when old is closed at the end of this block, before
    // the new file is created under the same name.
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(old.get(), FileDispositionInfo, &disposition, sizeof disposition))
      qor::win::ThrowLastError(L"无法替换 " + Folder + L"\\" + name);
  }
  const qor::win::unique_hfile file = qor::win::CreateFileIn(folder.get(), name, GENERIC_WRITE);
  DWORD written = 0;
  // A short write counts as a failure, like a failed call.
  if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    qor::win::ThrowLastError(L"无法写入 " + Folder + L"\\" + name);
  return true;
}

std::wstring GetPath(int FID) {
  PIDLIST_ABSOLUTE items = nullptr;
  wchar_t path[MAX_PATH + 1] = {};
  // An unknown FID leaves the zeroed buffer, so the answer is empty; the result of
  // SHGetPathFromIDListW is not checked.
  if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, FID, &items)) && items) {
    ::SHGetPathFromIDListW(items, path);
    ::CoTaskMemFree(items);
  }
  return path;
}

bool CreateShortcut(const std::wstring& Exe, const std::wstring& Lnk, const std::wstring& Dir, int ID) {
  if (!FileExists(Exe)) return false;
  const std::wstring name = Lnk.empty() ? NameWithoutExtension(Exe) : Lnk;
  const com_ptr<IShellLinkW> link = ShellLinkTo(Exe);

  // ID -1 with no sub-folder means the desktop, CSIDL 0.
  if (Dir.empty() && ID == -1) ID = 0;
  std::wstring folder;
  // With ID 0 the link goes straight onto the desktop and Dir is ignored.
  if (ID == 0) {
    folder = GetPath(0);
  } else if (Dir.empty()) {
    folder = GetPath(ID);
  } else {
    // The sub-folder is created with any missing parents before the link is saved into it.
    folder = GetPath(ID) + L"\\" + Dir;
    if (!DirectoryExists(folder)) ForceDirectories(folder);
  }
  const std::wstring linkFile = folder + L"\\" + name + L".lnk";

  com_ptr<IPersistFile> file;
  qor::win::ThrowIfFailed(link.As(IID_IPersistFile, file), L"快捷方式对象不支持 IPersistFile");
  // Only S_OK counts as saved; a failing Save answers false rather than raising.
  return file->Save(linkFile.c_str(), FALSE) == S_OK;
}
