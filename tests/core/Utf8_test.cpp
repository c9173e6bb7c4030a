/*
 * Checks the UTF-8 conversions in both directions. Each sample wide string, from empty through CJK
 * text to a character beyond U+FFFF, must come back unchanged after encode then decode. Each
 * malformed byte sequence must make DecodeUtf8 return an empty result.
 */
#include "core/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, RoundTripsEveryPlane) {
  const std::wstring texts[] = {L"", L"plain", L"营养餐安装", L"\u00E9\u0800\uFFFD", L"emoji \U0001F600 end"};
  for (const auto& text : texts) {
    // DecodeUtf8 returns something that tests as bool, so ASSERT_TRUE stops the test before
    // *decoded is read from a failed decode.
    const auto decoded = qor::DecodeUtf8(qor::EncodeUtf8(text));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, text);
  }
  EXPECT_EQ(qor::EncodeUtf8(L"中"), "\xE4\xB8\xAD");
}

TEST(Utf8, RejectsMalformedInput) {
  const char* const bad[] = {
      "\x80",              // stray continuation
      "\xC0\xAF",          // overlong "/"
      "\xE0\x80\xAF",      // overlong, three bytes
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xE4\xB8",          // cut short
      "\xFF",
  };
  // Streaming b names which sequence was wrongly accepted.
  for (const char* b : bad) EXPECT_FALSE(qor::DecodeUtf8(b)) << b;
}

}  // namespace
