#pragma once

#include <string>

#include "installer/win/QorWindows.h"

namespace qor::win {

// The whole text of a window of this process (its caption, or an edit's
// contents), however long; empty for a window without one.
std::wstring WindowText(HWND hwnd);

}  // namespace qor::win
