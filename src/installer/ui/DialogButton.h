#pragma once

#include "installer/win/QorWindows.h"

namespace qor::ui {

// The size of every dialog's buttons.
constexpr int kDialogButtonWidth = 75;
constexpr int kDialogButtonHeight = 25;

// A flat push button of the dialogs: a real BUTTON child (owner-drawn), so
// keyboard focus, BM_CLICK and the UI driver reach it by its text and name.
HWND CreateDialogButton(HWND parent, int id, const wchar_t* text, const wchar_t* name, const RECT& rc, HFONT font);

// Paints a dialog button; the parent calls it from WM_DRAWITEM.
void DrawDialogButton(const DRAWITEMSTRUCT& item);

}  // namespace qor::ui
