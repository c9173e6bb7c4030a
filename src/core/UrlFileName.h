#pragma once

#include <string>
#include <string_view>

namespace qor {

// The name a package is saved under when its address leaves nothing usable.
inline constexpr wchar_t kFallbackPackageName[] = L"package.zip";

// The package's file name from its address: the part after the last "/",
// and of that the part after the last "=" when there is one; every "/" and
// "=" removed. That name then goes through PlainFileName, so the result is
// always one plain name inside the download folder.
std::wstring UrlFileName(std::wstring_view url);

// A name that can only mean a file in the folder it is joined to: what
// follows the last "\", "/" or ":" (folder, drive and stream separators),
// without characters Windows forbids in a name and without the trailing dots
// and blanks Windows drops. The fallback name replaces what is then empty,
// only dots, a device name (CON, NUL, COM1, LPT1.txt...) or longer than a
// name may be.
std::wstring PlainFileName(std::wstring_view name);

}  // namespace qor
