/*
 * Creates Windows shortcut files with the shell's IShellLinkW object. GetPath turns a shell
 * special-folder id into a path. CreateShortcut points a link at an executable, sets the
 * executable's folder as the working directory, picks the destination folder from Dir and ID, and
 * saves the link there as "<name>.lnk" through IPersistFile. COM must already be initialised on
 * the calling thread, or CoCreateInstance fails and ThrowIfFailed throws.
 */
#include "installer/ufrmIntMainShortcut.h"

#include <objbase.h>
#include <shlobj.h>
#include "installer/win/QorWindows.h"

#include "installer/win/ComPtr.h"
#include "installer/win/Error.h"
#include "installer/win/FileSystem.h"

using qor::win::com_ptr;
using qor::win::DirectoryExists;
using qor::win::FileExists;
using qor::win::ForceDirectories;

namespace {

// The file-name part after the last "\" or ":", without the text from its last "." on.
std::wstring NameWithoutExtension(const std::wstring& path) {
  // For example, "C:\App\client.exe" gives "client", and "readme" gives "readme".
  const auto cut = path.find_last_of(L"\\:");
  std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
  const auto dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

// The folder part, trailing "\" kept.
std::wstring FolderPart(const std::wstring& path) {
  const auto cut = path.find_last_of(L"\\:");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

}  // namespace

// Returns an empty string when the folder cannot be resolved, because the buffer starts zeroed.
std::wstring GetPath(int FID) {
  PIDLIST_ABSOLUTE items = nullptr;
  wchar_t path[MAX_PATH + 1] = {};
  if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, FID, &items)) && items) {
    ::SHGetPathFromIDListW(items, path);
    ::CoTaskMemFree(items);
  }
  return path;
}

bool CreateShortcut(const std::wstring& Exe, const std::wstring& Lnk, const std::wstring& Dir, int ID) {
  // A missing executable gives false before any COM object is made.
  if (!FileExists(Exe)) return false;
  const std::wstring name = Lnk.empty() ? NameWithoutExtension(Exe) : Lnk;

  com_ptr<IShellLinkW> link;
  qor::win::ThrowIfFailed(
      ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void()),
      L"无法创建快捷方式对象");
  link->SetPath(Exe.c_str());
  link->SetWorkingDirectory(FolderPart(Exe).c_str());

  // Destination: ID 0, or no Dir with ID -1, gives the desktop (id 0). A nonzero ID with no Dir
  // gives that special folder. A Dir with an ID gives a subfolder of that special folder, created
  // if it is missing.
  if (Dir.empty() && ID == -1) ID = 0;
  std::wstring folder;
  if (ID == 0) {
    folder = GetPath(0);
  } else if (Dir.empty()) {
    folder = GetPath(ID);
  } else {
    folder = GetPath(ID) + L"\\" + Dir;
    if (!DirectoryExists(folder)) ForceDirectories(folder);
  }
  const std::wstring linkFile = folder + L"\\" + name + L".lnk";

  com_ptr<IPersistFile> file;
  qor::win::ThrowIfFailed(link.As(IID_IPersistFile, file), L"快捷方式对象不支持 IPersistFile");
  // Only S_OK counts as success; any other result from Save gives false.
  return file->Save(linkFile.c_str(), FALSE) == S_OK;
}
