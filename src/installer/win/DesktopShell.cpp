/*
 * Starts a file through the desktop's own shell by reaching that shell's automation object and
 * calling its ShellExecute. The road runs from the shell windows list to the desktop window, then
 * its top-level browser, the active view's background object and that object's Application. Every
 * string argument travels as a BSTR variant that is freed when the call returns. A function set
 * for testing is held in one process-wide static and replaces the whole road while it is
 * non-empty.
 */
#include "installer/win/DesktopShell.h"

#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "installer/win/ComPtr.h"

namespace qor::win {
namespace {

// A BSTR argument, freed with the call.
class BstrVariant {
 public:
  explicit BstrVariant(const std::wstring& text) {
    ::VariantInit(&value_);
    // Marking the variant VT_BSTR makes VariantClear in the destructor free the string. A failed
    // allocation leaves bstrVal null, which ok reports.
    value_.vt = VT_BSTR;
    value_.bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  }
  ~BstrVariant() { ::VariantClear(&value_); }
  BstrVariant(const BstrVariant&) = delete;
  BstrVariant& operator=(const BstrVariant&) = delete;
  const VARIANT& get() const { return value_; }
  bool ok() const { return value_.bstrVal != nullptr; }

 private:
  VARIANT value_;
};

// The shell's automation object of the desktop window's view.
HRESULT DesktopShellDispatch(com_ptr<IShellDispatch2>& shell) {
  com_ptr<IShellWindows> windows;
  // CLSCTX_LOCAL_SERVER asks for the shell windows object served from another process.
  HRESULT hr =
      ::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.put_void());
  if (FAILED(hr)) return hr;
  VARIANT desktop;
  ::VariantInit(&desktop);
  desktop.vt = VT_I4;
  desktop.lVal = CSIDL_DESKTOP;
  VARIANT none;
  ::VariantInit(&none);
  long window = 0;
  com_ptr<IDispatch> found;
  hr = windows->FindWindowSW(&desktop, &none, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, found.put());
  // FindWindowSW answers S_FALSE, which is not a failure code, when no desktop window is
  // registered. That case is therefore turned into ERROR_NOT_FOUND before the FAILED check.
  if (hr == S_FALSE || !found) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);  // no desktop shell
  if (FAILED(hr)) return hr;
  com_ptr<IServiceProvider> services;
  if (FAILED(hr = found.As(IID_IServiceProvider, services))) return hr;
  com_ptr<IShellBrowser> browser;
  if (FAILED(hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.put_void()))) return hr;
  com_ptr<IShellView> view;
  if (FAILED(hr = browser->QueryActiveShellView(view.put()))) return hr;
  com_ptr<IDispatch> background;
  if (FAILED(hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.put_void()))) return hr;
  com_ptr<IShellFolderViewDual> folderView;
  if (FAILED(hr = background.As(IID_IShellFolderViewDual, folderView))) return hr;
  com_ptr<IDispatch> application;
  if (FAILED(hr = folderView->get_Application(application.put()))) return hr;
  return application.As(IID_IShellDispatch2, shell);
}

std::function<HRESULT(const std::wstring&)>& ShellForTesting() {
  static std::function<HRESULT(const std::wstring&)> open;
  return open;
}

}  // namespace

void SetDesktopShellForTesting(std::function<HRESULT(const std::wstring& file)> open) {
  ShellForTesting() = std::move(open);
}

HRESULT OpenThroughDesktopShell(const std::wstring& file) {
  // When a test function is set, no COM object is touched and the function's result is returned as
  // it is.
  if (ShellForTesting()) return ShellForTesting()(file);
  com_ptr<IShellDispatch2> shell;
  HRESULT hr = DesktopShellDispatch(shell);
  if (FAILED(hr)) return hr;
  const BstrVariant name(file);
  const BstrVariant arguments(L"");
  const BstrVariant folder(L"");
  const BstrVariant verb(L"open");
  if (!name.ok() || !arguments.ok() || !folder.ok() || !verb.ok()) return E_OUTOFMEMORY;
  VARIANT show;
  ::VariantInit(&show);
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  hr = shell->ShellExecute(name.get().bstrVal, arguments.get(), folder.get(), verb.get(), show);
  return hr;
}

}  // namespace qor::win
