#pragma once

#include <string>

// The installation folder's base: the folder text without one trailing "\"
// (at most one is removed; blanks are kept).
std::wstring getRealSetupDir(const std::wstring& aDir);
