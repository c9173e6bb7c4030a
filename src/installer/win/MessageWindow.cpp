/*
 * Creates a hidden message-only window tied to a MessageWindow object and routes the private
 * messages posted to it into that object's handler. The constructor passes the object's address
 * through CreateWindowEx, and the window procedure keeps it in the window's user data from
 * WM_NCCREATE until WM_NCDESTROY.
 */
#include "installer/win/MessageWindow.h"

#include <utility>

#include "installer/win/Error.h"

namespace qor::win {
namespace {

constexpr wchar_t kClassName[] = L"QorMessageWindow";

}  // namespace

MessageWindow::MessageWindow(Handler handler) : handler_(std::move(handler)) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  // The class is registered only once per process; ERROR_CLASS_ALREADY_EXISTS is also accepted,
  // for a class another thread registered between the check and the call.
  if (!::GetClassInfoExW(instance, kClassName, &wc)) {
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &MessageWindow::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      ThrowLastError(L"RegisterClass(QorMessageWindow)");
  }
  // this travels as lpCreateParams, which WindowProc stores at WM_NCCREATE.
  hwnd_.reset(::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this));
  if (!hwnd_) ThrowLastError(L"CreateWindowEx(QorMessageWindow)");
}

LRESULT CALLBACK MessageWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
  if (msg == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  // Null from WM_NCDESTROY on: the window goes before the object does.
  auto* self = reinterpret_cast<MessageWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_NCDESTROY) ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  // Messages that arrive before WM_NCCREATE, or after the slot is cleared, find self null and go
  // to DefWindowProc.
  if (self && msg >= WM_USER) {
    self->handler_(msg, wParam, lParam);
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace qor::win
