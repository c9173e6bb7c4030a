#include "lib/win/WindowSearch.h"

#include <algorithm>
#include <cwchar>

namespace qor::test {

namespace {

BOOL CALLBACK Collect(HWND hwnd, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
  return TRUE;
}

// Room for a control's text even when the length a window of another process
// reports falls short, as it can under Wine.
constexpr DWORD_PTR kLeastTextRoom = 8191;

}  // namespace

// With time-outs: a window whose thread is busy (or gone into a join with the
// asking thread) must not hang the caller. The text ends at the terminator,
// not at the count WM_GETTEXT reports, which Wine can give short for a window
// of another process.
std::wstring WindowText(HWND hwnd) {
  DWORD_PTR length = 0;
  ::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length);
  std::wstring text(std::max(length, kLeastTextRoom) + 1, L'\0');
  ::SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 2000,
                        nullptr);
  text.resize(std::wcslen(text.c_str()));
  return text;
}

// The caption the system keeps for the window, read without a message: a
// window of this process whose thread waits (in a join with the asking
// thread, say) never blocks the search, as GetWindowText's WM_GETTEXT would.
std::wstring TitleOf(HWND top) {
  wchar_t title[512] = {};
  ::InternalGetWindowText(top, title, 512);
  return title;
}

std::wstring NameOf(HWND hwnd) {
  const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(::GetPropW(hwnd, L"QorName")));
  wchar_t name[256] = {};
  if (atom) ::GlobalGetAtomNameW(atom, name, 256);
  return name;
}

std::vector<HWND> TopWindows() {
  std::vector<HWND> all;
  ::EnumWindows(Collect, reinterpret_cast<LPARAM>(&all));
  return all;
}

std::vector<HWND> ChildWindows(HWND parent) {
  std::vector<HWND> all;
  ::EnumChildWindows(parent, Collect, reinterpret_cast<LPARAM>(&all));
  return all;
}

HWND FindVisibleTop(const std::wstring& title, DWORD processId) {
  for (HWND top : TopWindows()) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(top, &owner);
    if (processId != 0 && owner != processId) continue;
    if (::IsWindowVisible(top) && TitleOf(top) == title) return top;
  }
  return nullptr;
}

HWND FindNamed(HWND parent, const std::wstring& name) {
  const auto children = ChildWindows(parent);
  const auto found = std::find_if(children.begin(), children.end(), [&](HWND child) { return NameOf(child) == name; });
  return found == children.end() ? nullptr : *found;
}

}  // namespace qor::test
