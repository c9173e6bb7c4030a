#include "UiSupport.h"

#include <vector>

namespace qor::test {
namespace {

struct TopSearch {
  const std::wstring* title;
  HWND found;
};

BOOL CALLBACK MatchTop(HWND hwnd, LPARAM lp) {
  auto* search = reinterpret_cast<TopSearch*>(lp);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid != ::GetCurrentProcessId() || !::IsWindowVisible(hwnd) || WindowText(hwnd) != *search->title) return TRUE;
  search->found = hwnd;
  return FALSE;
}

struct NameSearch {
  ATOM atom;
  HWND found;
};

BOOL CALLBACK MatchName(HWND hwnd, LPARAM lp) {
  auto* search = reinterpret_cast<NameSearch*>(lp);
  if (reinterpret_cast<UINT_PTR>(::GetPropW(hwnd, L"QorName")) != search->atom) return TRUE;
  search->found = hwnd;
  return FALSE;
}

}  // namespace

HWND FindVisibleTop(const std::wstring& title) {
  TopSearch search{&title, nullptr};
  ::EnumWindows(MatchTop, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindNamed(HWND parent, const wchar_t* name) {
  NameSearch search{::GlobalFindAtomW(name), nullptr};
  if (!search.atom) return nullptr;
  ::EnumChildWindows(parent, MatchName, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// With a time-out: a window whose thread is busy (or gone into a join with
// the asking thread) must not hang the test.
std::wstring WindowText(HWND hwnd) {
  DWORD_PTR length = 0;
  ::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length);
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  ::SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 2000,
                        &copied);
  text.resize(copied);
  return text;
}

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

WindowActor::WindowActor(std::wstring title, std::function<void(HWND)> action)
    : thread_([this, title = std::move(title), action = std::move(action), ui = ::GetCurrentThreadId()] {
        HWND top = nullptr;
        WaitUntil([&] { return (top = FindVisibleTop(title)) != nullptr; });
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
