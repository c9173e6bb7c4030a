#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qor {

// UTF-8 to the platform's wide strings (UTF-16 with surrogate pairs where
// wchar_t has 16 bits, UTF-32 elsewhere). Empty optional on malformed input:
// overlong forms, surrogates, code points above U+10FFFF, cut sequences.
std::optional<std::wstring> DecodeUtf8(std::string_view utf8);

// Wide text to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string EncodeUtf8(std::wstring_view wide);

}  // namespace qor
