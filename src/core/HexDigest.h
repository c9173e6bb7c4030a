#pragma once

#include <string_view>

namespace qor {

// True when the digest received equals the one expected, hex digits compared
// without case. An expected value that is empty never matches: a package
// that cannot be checked is not installed.
bool HexDigestsMatch(std::wstring_view received, std::wstring_view expected);

}  // namespace qor
