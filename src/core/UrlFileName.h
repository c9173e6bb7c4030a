#pragma once

#include <string>
#include <string_view>

namespace qor {

// The package's file name from its address: the part after the last "/",
// and of that the part after the last "=" when there is one; every "/" and
// "=" removed. Empty for an address without "/" or ending in "/" or "=".
std::wstring UrlFileName(std::wstring_view url);

}  // namespace qor
