#include "installer/ui/WindowCreation.h"

#include <string>

#include "installer/win/Error.h"

namespace qor::ui {

HWND CreateWindowOrThrow(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int x, int y,
                         int width, int height, HWND parent, HMENU menu, void* param) {
  HWND hwnd = ::CreateWindowExW(exStyle, className, text, style, x, y, width, height, parent, menu,
                                ::GetModuleHandleW(nullptr), param);
  if (hwnd) return hwnd;
  // A window whose own procedure refuses WM_NCCREATE or WM_CREATE leaves no
  // error code behind: that is a window that was never made all the same.
  const DWORD code = ::GetLastError();
  win::ThrowWin32(L"无法创建窗口 " + std::wstring(className), code ? code : ERROR_CANNOT_MAKE);
}

}  // namespace qor::ui
