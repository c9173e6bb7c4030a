#include "UiSupport.h"

#include <utility>

namespace qor::test {

RECT RectInParent(HWND child) {
  RECT rc;
  ::GetWindowRect(child, &rc);
  ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

SIZE ClientSize(HWND hwnd) {
  RECT rc;
  ::GetClientRect(hwnd, &rc);
  return {rc.right, rc.bottom};
}

HWND FindOwnVisibleTop(const std::wstring& title) { return FindVisibleTop(title, ::GetCurrentProcessId()); }

WindowActor::WindowActor(std::wstring title, std::function<void(HWND)> action)
    : thread_([this, title = std::move(title), action = std::move(action), ui = ::GetCurrentThreadId()] {
        HWND top = nullptr;
        WaitUntil([&] { return (top = FindOwnVisibleTop(title)) != nullptr; });
        if (!top) {
          // Nothing to click: end the modal loop the test thread is in, so the
          // test fails at once instead of hanging until the time-out.
          ::PostThreadMessageW(ui, WM_QUIT, 0, 0);
          return;
        }
        found_ = true;
        action(top);
      }) {}

WindowActor::~WindowActor() { thread_.join(); }

DialogAnswerer::DialogAnswerer(const wchar_t* firstButton)
    : thread_([this, firstButton] {
        const wchar_t* button = firstButton;
        while (!stop_) {
          HWND dialog = FindOwnVisibleTop(L"确认");
          if (!dialog) {
            ::Sleep(20);
            continue;
          }
          {
            const std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(WindowText(FindNamed(dialog, L"lblMessage")));
          }
          ClickNamed(dialog, button);
          button = L"btnOK";
          WaitUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); });
          ++answered_;
        }
      }) {}

std::vector<std::wstring> DialogAnswerer::Take() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(messages_, {});
}

void DialogAnswerer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

bool WaitUntil(const std::function<bool()>& condition) {
  const DWORD start = ::GetTickCount();
  while (!condition()) {
    if (::GetTickCount() - start > 10000) return false;
    ::Sleep(20);
  }
  return true;
}

void ClickNamed(HWND top, const wchar_t* name) { ::PostMessageW(FindNamed(top, name), BM_CLICK, 0, 0); }

}  // namespace qor::test
