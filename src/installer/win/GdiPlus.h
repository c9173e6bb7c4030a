#pragma once

// GDI+ with the program's Windows switches: its headers use min and max,
// which NOMINMAX takes away from <windows.h>.
#include <algorithm>

#include "installer/win/QorWindows.h"

namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus

// GDI+ needs the COM declarations of objidl.h first.
#include <objidl.h>

#include <gdiplus.h>
