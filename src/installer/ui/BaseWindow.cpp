/*
 * Binds Win32 windows to C++ objects. CreateWindowWith registers the class with WindowProc if the
 * name is not yet known, then creates the window with `this` as the creation parameter. WindowProc
 * stores the object on WM_NCCREATE, passes every message to HandleMessage inside GuardedMessage,
 * and clears both links on WM_NCDESTROY. The destructor detaches the object before destroying the
 * window, so messages sent during destruction reach DefWindowProc instead of a half-destroyed
 * object.
 */
#include "installer/ui/BaseWindow.h"

#include <string>

#include "installer/ui/ExceptionSink.h"
#include "installer/ui/WindowCreation.h"
#include "installer/win/Error.h"

namespace qor::ui {

BaseWindow::~BaseWindow() {
  // The link is cleared first: by now the derived part is gone, and WindowProc sends unbound
  // messages straight to DefWindowProcW.
  if (hwnd_) {
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd_);
  }
}

HWND BaseWindow::CreateWindowWith(const wchar_t* className, DWORD exStyle, DWORD style, const wchar_t* title, int x,
                                  int y, int width, int height, HWND parent, HMENU menu, UINT classStyle,
                                  HCURSOR cursor) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  // A class already registered under this name is reused as it is, so the first registration's
  // style and cursor win.
  if (!::GetClassInfoExW(instance, className, &wc)) {
    wc.cbSize = sizeof(wc);
    wc.style = classStyle;
    wc.lpfnWndProc = &BaseWindow::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = cursor ? cursor : ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    // A class that cannot be registered is said as itself, not later as a
    // class that does not exist.
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      win::ThrowLastError(L"无法注册窗口类 " + std::wstring(className));
  }
  return CreateWindowOrThrow(exStyle, className, title, style, x, y, width, height, parent, menu, this);
}

LRESULT BaseWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(hwnd_, msg, wParam, lParam);
}

LRESULT CALLBACK BaseWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  BaseWindow* self = nullptr;
  // hwnd_ is set before the first HandleMessage call, so Handle() already works in creation
  // handlers. Messages that arrive before WM_NCCREATE find no object and go to DefWindowProcW.
  if (msg == WM_NCCREATE) {
    self = static_cast<BaseWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<BaseWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (!self) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
  const LRESULT result = GuardedMessage([&] { return self->HandleMessage(msg, wParam, lParam); });
  // After the last message the object forgets its handle, so the destructor does not destroy the
  // window a second time.
  if (msg == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
  }
  return result;
}

}  // namespace qor::ui
