/*
 * Connects a system control to a C++ object through comctl32 subclassing: the object's pointer
 * travels as the subclass reference data, HandleMessage receives each message under
 * GuardedMessage, and the link is undone at WM_NCDESTROY.
 */
#include "installer/ui/SubclassedWindow.h"

#include <commctrl.h>

#include "installer/ui/ExceptionSink.h"

namespace qor::ui {

SubclassedWindow::~SubclassedWindow() {
  // hwnd_ is already null if the window was destroyed first, so a window is never destroyed twice.
  if (hwnd_) ::DestroyWindow(hwnd_);
}

void SubclassedWindow::Subclass(HWND hwnd) {
  hwnd_ = hwnd;
  ::SetWindowSubclass(hwnd_, &SubclassedWindow::SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK SubclassedWindow::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR self) {
  auto* control = reinterpret_cast<SubclassedWindow*>(self);
  // WM_NCDESTROY is the window's last message; the subclass is removed and hwnd_ cleared before
  // default handling.
  if (msg == WM_NCDESTROY) {
    ::RemoveWindowSubclass(hwnd, &SubclassedWindow::SubclassProc, 0);
    control->hwnd_ = nullptr;
    return ::DefSubclassProc(hwnd, msg, wParam, lParam);
  }
  return GuardedMessage([&] { return control->HandleMessage(msg, wParam, lParam); });
}

}  // namespace qor::ui
