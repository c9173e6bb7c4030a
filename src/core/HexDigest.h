#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qor {

// True when the digest received equals the one expected, hex digits compared
// without case. An expected value that is empty never matches: a package
// that cannot be checked is not installed.
bool HexDigestsMatch(std::wstring_view received, std::wstring_view expected);

// Appends the byte as two lower-case hex digits.
void AppendHexByte(std::string& out, unsigned char byte);
// The bytes as lower-case hex digits, two for each.
std::string HexOf(const unsigned char* bytes, std::size_t size);

}  // namespace qor
