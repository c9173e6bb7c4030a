#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qor {

// The string-to-integer conversion the options are read with: leading blanks,
// an optional sign, then decimal digits, or hexadecimal after "$" or "0x".
// Nothing may follow the digits. Empty when the text is not a 32-bit integer.
std::optional<std::int32_t> StrToInt(std::wstring_view text);

}  // namespace qor
