/*
 * Registers one window class for every CountingWindow and creates a message-only window under
 * HWND_MESSAGE. The constructor then stores this in GWLP_USERDATA, and Proc reads that pointer
 * back to find the object whose message it counts. Only the chosen message is counted and answered
 * with 0; every other message goes to DefWindowProcW.
 */
#include "lib/win/CountingWindow.h"

#include <stdexcept>
#include <utility>

namespace qor::test {

namespace {

constexpr wchar_t kClassName[] = L"QorCountingWindow";

}  // namespace

CountingWindow::CountingWindow(UINT message, std::function<void()> onMessage)
    : message_(message), onMessage_(std::move(onMessage)) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = kClassName;
  ::RegisterClassW(&wc);  // fails harmlessly for every window after the first
  hwnd_.reset(::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr));
  // The window is only created when the calling thread runs this constructor, so only that
  // thread's pump dispatches to it.
  if (!hwnd_) throw std::runtime_error("cannot create a message window");
  ::SetWindowLongPtrW(hwnd_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

LRESULT CALLBACK CountingWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CountingWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // self is null for messages sent during CreateWindowExW, before the pointer is stored, so those
  // messages reach DefWindowProcW uncounted.
  if (self && msg == self->message_) {
    ++self->count_;
    if (self->onMessage_) self->onMessage_();
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace qor::test
