#pragma once

#include "installer/win/QorWindows.h"

namespace qor::ui {

// CreateWindowExW with this module's instance. Throws Error naming the
// window class when no window comes back.
HWND CreateWindowOrThrow(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style, int x, int y,
                         int width, int height, HWND parent, HMENU menu = nullptr, void* param = nullptr);

}  // namespace qor::ui
