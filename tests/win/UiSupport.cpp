#include "UiSupport.h"

#include <utility>

namespace qor::test {
namespace {

// A dialog shows, or goes after its click, within this even on a loaded machine.
constexpr std::chrono::seconds kWindowLimit{10};

}  // namespace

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
        WaitUntil(kWindowLimit, [&] { return (top = FindOwnVisibleTop(title)) != nullptr; });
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
        for (;;) {
          HWND dialog = nullptr;
          WaitUntil(kWindowLimit, [&] { return stop_ || (dialog = FindOwnVisibleTop(L"确认")) != nullptr; });
          if (stop_) break;
          if (!dialog) continue;  // none yet: it keeps looking until stopped
          {
            const std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(WindowText(FindNamed(dialog, L"lblMessage")));
          }
          ClickNamed(dialog, button);
          button = L"btnOK";
          WaitUntil(kWindowLimit, [&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); });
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

void ClickNamed(HWND top, const wchar_t* name) { ::PostMessageW(FindNamed(top, name), BM_CLICK, 0, 0); }

}  // namespace qor::test
