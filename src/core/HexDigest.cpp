#include "core/HexDigest.h"

#include <algorithm>

namespace qor {
namespace {

wchar_t LowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

bool HexDigestsMatch(std::wstring_view received, std::wstring_view expected) {
  return !expected.empty() &&
         std::ranges::equal(received, expected, [](wchar_t a, wchar_t b) { return LowerAscii(a) == LowerAscii(b); });
}

}  // namespace qor
