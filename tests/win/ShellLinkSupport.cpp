/*
 * Test helpers for shortcuts. ReadShortcut loads a .lnk file through the shell link COM object and
 * returns its stored target and working folder, throwing when it cannot. COM must already be
 * initialised on the thread, which a ComApartment does for its own lifetime.
 */
#include "ShellLinkSupport.h"

#include <objbase.h>
#include <shlobj.h>
#include "installer/win/QorWindows.h"

#include <stdexcept>

#include "installer/win/ComPtr.h"

namespace qor::test {

LinkInfo ReadShortcut(const std::wstring& lnkFile) {
  win::com_ptr<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.put_void())))
    throw std::runtime_error("no shell link object");
  win::com_ptr<IPersistFile> file;
  if (FAILED(link.As(IID_IPersistFile, file)) || FAILED(file->Load(lnkFile.c_str(), STGM_READ)))
    throw std::runtime_error("cannot load the shortcut");
  wchar_t target[MAX_PATH] = {};
  wchar_t folder[MAX_PATH] = {};
  // SLGP_RAWPATH returns the path as stored, without expanding environment strings. Both buffers
  // start zeroed, so an empty answer gives empty strings.
  link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
  link->GetWorkingDirectory(folder, MAX_PATH);
  return {target, folder};
}

ComApartment::ComApartment() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
ComApartment::~ComApartment() { ::CoUninitialize(); }

}  // namespace qor::test
