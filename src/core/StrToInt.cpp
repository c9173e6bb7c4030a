/*
 * Parses a 32-bit integer with an optional sign and decimal or "$"/"0x" hexadecimal digits,
 * bounding the magnitude at every digit.
 */
#include "core/StrToInt.h"

namespace qor {

std::optional<std::int32_t> StrToInt(std::wstring_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  bool negative = false;
  // The sign comes before the hex prefix, so "-$10" gives −16.
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  unsigned base = 10;
  if (i < text.size() && text[i] == L'$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) {
    base = 16;
    i += 2;
  }
  // A text of only blanks, a sign or a prefix has no digits and is refused.
  if (i == text.size()) return std::nullopt;
  // Hexadecimal covers the whole 32-bit pattern ($FFFFFFFF is -1); decimal is
  // bounded by the signed range.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const wchar_t c = text[i];
    unsigned digit;
    if (c >= L'0' && c <= L'9') {
      digit = static_cast<unsigned>(c - L'0');
    } else if (base == 16 && c >= L'a' && c <= L'f') {
      digit = static_cast<unsigned>(c - L'a' + 10);
    } else if (base == 16 && c >= L'A' && c <= L'F') {
      digit = static_cast<unsigned>(c - L'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Checking after every digit keeps value at most 0xFFFFFFFF before the next multiply, so the
    // 64-bit value never overflows.
    if (value > limit) return std::nullopt;
  }
  const auto bits = static_cast<std::uint32_t>(value);
  const auto magnitude = static_cast<std::int32_t>(bits);
  // Negation is done on the unsigned 32 bits: "-2147483648" gives 0x80000000, whose negation is
  // itself, the lowest int32, and "-$1" gives −1.
  return negative ? static_cast<std::int32_t>(0u - bits) : magnitude;
}

}  // namespace qor
