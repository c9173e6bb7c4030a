/*
 * Checks HexDigestsMatch, which compares two hexadecimal digests ignoring letter case, and HexOf,
 * which writes bytes as lower-case hexadecimal.
 */
#include "core/HexDigest.h"

#include <gtest/gtest.h>

namespace {

// Only case may differ: a changed last digit, a digit fewer or a leading blank each make the match
// fail.
TEST(HexDigestsMatch, IgnoresCaseButNothingElse) {
  const wchar_t* lower = L"9c81a321274950833a44af66aea4d47aaac4957b66e728aa3f2744b9a30e541e";
  EXPECT_TRUE(qor::HexDigestsMatch(lower, lower));
  EXPECT_TRUE(qor::HexDigestsMatch(lower, L"9C81A321274950833A44AF66AEA4D47AAAC4957B66E728AA3F2744B9A30E541E"));
  EXPECT_FALSE(qor::HexDigestsMatch(lower, L"9c81a321274950833a44af66aea4d47aaac4957b66e728aa3f2744b9a30e541f"));
  EXPECT_FALSE(qor::HexDigestsMatch(lower, L"9c81a321274950833a44af66aea4d47aaac4957b66e728aa3f2744b9a30e541"));
  EXPECT_FALSE(qor::HexDigestsMatch(lower, L" 9c81a321274950833a44af66aea4d47aaac4957b66e728aa3f2744b9a30e541e"));
}

// An empty digest on either side, or on both, is never a match, so a missing expected value cannot
// pass.
TEST(HexDigestsMatch, NothingExpectedOrNothingReceivedNeverMatches) {
  EXPECT_FALSE(qor::HexDigestsMatch(L"", L""));
  EXPECT_FALSE(qor::HexDigestsMatch(L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", L""));
  EXPECT_FALSE(qor::HexDigestsMatch(L"", L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

}  // namespace

// {0x00, 0x0f, 0x10, 0xab, 0xff} gives "00", "0f", "10", "ab", "ff" in order, and a length of 0
// gives the empty string.
TEST(HexOf, EveryByteAsTwoLowerCaseDigits) {
  const unsigned char bytes[] = {0x00, 0x0f, 0x10, 0xab, 0xff};
  EXPECT_EQ(qor::HexOf(bytes, sizeof(bytes)), "000f10abff");
  EXPECT_EQ(qor::HexOf(bytes, 0), "");
}
