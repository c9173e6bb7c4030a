#pragma once

#include <string>
#include <string_view>

namespace qor {

// The text without leading and trailing blanks and control characters
// (every character up to U+0020).
std::wstring TrimBlanks(std::wstring_view text);

// The installed client's program for the wizard's folder text: the trimmed
// text + "\UxQor" + "\QorClient\Bin\ZoQorClient.exe". A trailing "\" of the
// folder text is kept, so a drive root gives a doubled separator.
std::wstring ClientExePath(std::wstring_view folderText);

}  // namespace qor
