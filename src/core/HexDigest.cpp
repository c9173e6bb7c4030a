/*
 * Compares hex digests without regard to case and writes bytes as lower-case hex.
 */
#include "core/HexDigest.h"

#include <algorithm>

namespace qor {
namespace {

wchar_t LowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

bool HexDigestsMatch(std::wstring_view received, std::wstring_view expected) {
  // ranges::equal also requires equal lengths, so a digest one digit short fails; an empty
  // expected value fails even against an empty one.
  return !expected.empty() &&
         std::ranges::equal(received, expected, [](wchar_t a, wchar_t b) { return LowerAscii(a) == LowerAscii(b); });
}

void AppendHexByte(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

std::string HexOf(const unsigned char* bytes, std::size_t size) {
  std::string hex;
  hex.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) AppendHexByte(hex, bytes[i]);
  return hex;
}

}  // namespace qor
