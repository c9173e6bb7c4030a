// The signed terms of a release: the numbers and the time as the statement
// writes them, and the refusals they lead to on this machine.
#include "core/ReleaseTerms.h"

#include <gtest/gtest.h>

#include <string>

#include "ReleaseVectors.h"

namespace {

using namespace qor::release;
namespace v = qor::release::vectors;

Release SignedRelease() { return {v::kVersion, v::kUrl, v::kMust, v::kSha256, v::kSize, v::kSerial}; }

TEST(ReleaseDecimal, TakesPlainDigitsUpTo2To63Minus1) {
  EXPECT_EQ(ParseDecimal("0"), 0u);
  EXPECT_EQ(ParseDecimal("18734522"), 18734522u);
  EXPECT_EQ(ParseDecimal("9223372036854775807"), 9223372036854775807u);
  for (const char* text :
       {"", "00", "01", "+1", "-1", " 1", "1 ", "1e3", "0x10", "9223372036854775808", "99999999999999999999"}) {
    EXPECT_EQ(ParseDecimal(text), std::nullopt) << text;
  }
}

TEST(ReleaseTime, ReadsAndWritesUtcSecondsBothWays) {
  struct Case {
    const char* text;
    long long seconds;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},          {v::kExpires, v::kExpiresSeconds},
      {"2000-02-29T12:00:00Z", 951825600},  // a leap day of a year divisible by 400
      {"2024-12-31T23:59:59Z", 1735689599}, {"9999-12-31T23:59:59Z", 253402300799},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseUtcTime(c.text), c.seconds) << c.text;
    EXPECT_EQ(FormatUtcTime(c.seconds), c.text);
  }
  for (const char* text : {"2100-02-29T00:00:00Z", "2027-13-01T00:00:00Z", "2027-00-10T00:00:00Z",
                           "2027-01-00T00:00:00Z", "2027-01-12T09:60:00Z", "2027-01-12T09:30:60Z",
                           "2027-01-12 09:30:00Z", "2027-1-12T09:30:00Z", "2027-01-12T09:30:00z"}) {
    EXPECT_EQ(ParseUtcTime(text), std::nullopt) << text;
  }
}

TEST(ReleaseTerms, AreTheSignedNumbersOfAReleaseWithAStatementAndItsTimestampsExpiry) {
  const auto terms = ParseTerms(SignedRelease(), v::kExpires);
  ASSERT_TRUE(terms);
  EXPECT_EQ(terms->size, 18734522);
  EXPECT_EQ(terms->serial, 7u);
  EXPECT_EQ(terms->expires, v::kExpiresSeconds);
  Release noDigest = SignedRelease();
  noDigest.sha256.clear();
  EXPECT_EQ(ParseTerms(noDigest, v::kExpires), std::nullopt);
  EXPECT_EQ(ParseTerms(SignedRelease(), ""), std::nullopt);
  EXPECT_EQ(ParseTerms(SignedRelease(), "2027-01-12T09:30:00+08:00"), std::nullopt);
}

TEST(ReleaseTerms, ExpiryAllowsTheClockSkewAndNamesBothTimes) {
  const ReleaseTerms terms{100, 7, v::kExpiresSeconds};
  EXPECT_EQ(TermsRefusal(terms, v::kExpiresSeconds - 86400, std::nullopt), std::nullopt);
  EXPECT_EQ(TermsRefusal(terms, v::kExpiresSeconds, std::nullopt), std::nullopt);
  EXPECT_EQ(TermsRefusal(terms, v::kExpiresSeconds + kClockSkewSeconds, std::nullopt), std::nullopt);
  const auto refusal = TermsRefusal(terms, v::kExpiresSeconds + kClockSkewSeconds + 1, std::nullopt);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, "发布已于 2027-01-12T09:30:00Z 过期，本机时钟是 2027-01-12T09:35:01Z (UTC)");
}

TEST(ReleaseTerms, ASerialBelowTheHighestInstalledIsRefusedAndTheSameOneIsNot) {
  const ReleaseTerms terms{100, 7, v::kExpiresSeconds};
  const std::int64_t now = v::kExpiresSeconds - 60;
  EXPECT_EQ(TermsRefusal(terms, now, std::nullopt), std::nullopt) << "nothing installed yet";
  EXPECT_EQ(TermsRefusal(terms, now, 1), std::nullopt);
  EXPECT_EQ(TermsRefusal(terms, now, 7), std::nullopt) << "the installed release again";
  EXPECT_EQ(TermsRefusal(terms, now, 8), "发布序号 7 低于本机安装过的最高序号 8");
}

}  // namespace
