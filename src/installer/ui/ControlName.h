#pragma once

#include "installer/win/QorWindows.h"

namespace qor::ui {

// Gives a control its component name ("btnNext", "edSetFileDir") as the
// window property "QorName", so the UI driver and screen readers' helpers find
// it by name whatever its text.
void SetControlName(HWND control, const wchar_t* name);

}  // namespace qor::ui
