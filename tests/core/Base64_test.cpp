/*
 * Checks Base64Encode and Base64Decode against fixed pairs in both directions, then a four-byte
 * binary round trip holding a zero byte and high bytes, then that decoding refuses text that is
 * not canonical.
 */
#include "core/Base64.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64, KnownVectorsBothWays) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"system:480917", "c3lzdGVtOjQ4MDkxNw=="},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(qor::Base64Encode(plain), encoded);
    EXPECT_EQ(qor::Base64Decode(encoded), plain);
  }
  const std::string binary("\0\xff\x80\x7f", 4);
  EXPECT_EQ(qor::Base64Decode(qor::Base64Encode(binary)), binary);
}

TEST(Base64, RefusesWhatIsNotCanonical) {
  // A decode result that converts to false is a refusal; this list mixes bad padding, a character
  // outside the alphabet, two encodings joined and a leading blank.
  for (const char* text : {"Zg=", "Zg", "Z===", "Zh==", "Zm9=", "Zm9v!A==", "Zg==Zg==", "====", " Zg=="}) {
    EXPECT_FALSE(qor::Base64Decode(text)) << text;
  }
}

}  // namespace
