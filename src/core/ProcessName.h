#pragma once

#include <string>
#include <string_view>

namespace qor {

// Upper-cases the letters a to z only; every other character, non-ASCII
// letters included, stays as it is. Process names are compared this way.
std::wstring UpperAsciiLetters(std::wstring_view text);

// The text after the last "\" or ":", the whole text when it has neither.
std::wstring_view FileNamePart(std::wstring_view path);

// FindProcessId's rule: the whole executable name, upper-cased a to z.
bool ExeNameEquals(std::wstring_view exeFile, std::wstring_view wanted);

// KillTask's rule: the file-name part first, then the whole name.
bool ExeNameOrFileNameEquals(std::wstring_view exeFile, std::wstring_view wanted);

}  // namespace qor
