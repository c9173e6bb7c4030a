#pragma once

#include <string>
#include <vector>

#include "installer/win/QorWindows.h"

namespace qor::test {

// The window's text through WM_GETTEXT, which reaches a control's own text in
// another process too; empty when the window does not answer within 2 s.
std::wstring WindowText(HWND hwnd);
// A top-level window's caption as the system keeps it: no message is sent,
// so the window of a program that is busy (or that Windows counts as hung,
// having not asked for a message for 5 s) is still found by its title.
std::wstring TitleOf(HWND top);
// The component name the UI kit gives a window (its "QorName" property), or empty.
std::wstring NameOf(HWND hwnd);

// The top-level windows, in Z order.
std::vector<HWND> TopWindows();
// The children of the window at any depth.
std::vector<HWND> ChildWindows(HWND parent);

// The first visible top-level window with the title: of the process when one
// is given, of any process when processId is 0. Null when there is none.
HWND FindVisibleTop(const std::wstring& title, DWORD processId = 0);
// The first child (at any depth) with the component name, or null.
HWND FindNamed(HWND parent, const std::wstring& name);

}  // namespace qor::test
