#pragma once

#include <string>
#include <string_view>

namespace qor::win {

// Conversions at the program's boundaries: UTF-8 on the wire, the ANSI code
// page in the log, UTF-16 everywhere inside.
std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
// Characters the code page lacks become its default replacement character.
std::string WideToAnsi(std::wstring_view wide);
std::wstring AnsiToWide(std::string_view ansi);

}  // namespace qor::win
