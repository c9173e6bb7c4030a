// The release statement's bytes and the parsing of the public key and the
// signature that come from outside (the settings resource, the settings
// server). Whether a parsed signature verifies is tested where a verifier
// is: natively with libcrypto (tests/server), under Wine with CNG (tests/win).
#include "core/ReleaseSignature.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "ReleaseVectors.h"
#include "core/Base64.h"

namespace {

using namespace qor::release;
namespace v = qor::release::vectors;

Release SignedRelease() { return {v::kVersion, v::kUrl, v::kMust, v::kSha256, v::kSize, v::kSerial}; }

TEST(ReleaseStatement, IsTheDocumentedLinesInTheirOrder) {
  EXPECT_EQ(Statement(SignedRelease()), v::kStatement);
  // Values go in as stored: UTF-8, spaces and '=' included, empty allowed
  // where the installer does not need them.
  EXPECT_EQ(Statement({"版本 2=a", "", "0", "ABC", "0", "1"}),
            "QorInt release statement 3\nPsVersion=版本 2=a\nPsVersionNewURL=\nPsVersionMust=0\nPsVersionSHA256=ABC\n"
            "PsVersionSize=0\nPsVersionSerial=1\n");
  // The older formats: the first four options only; all six and the expiry.
  EXPECT_EQ(OlderStatement(1, SignedRelease(), v::kExpires), v::kFormat1Statement);
  EXPECT_EQ(OlderStatement(2, SignedRelease(), v::kExpires), v::kFormat2Statement);
  EXPECT_EQ(OlderStatement(3, SignedRelease(), v::kExpires), std::nullopt);
}

TEST(ReleaseStatement, RefusesEachValueThatIsNotWrittenTheOneWayItMayBe) {
  struct Case {
    const char* name;
    std::string Release::*field;
    std::string value;
    const char* error;  // how the message begins
  };
  const Case cases[] = {
      {"forged line in the version", &Release::version, "1\nPsVersionNewURL=http://evil/", "PsVersion holds"},
      {"carriage return in the address", &Release::url, "http://a/\r", "PsVersionNewURL holds"},
      {"NUL in must", &Release::must, std::string("1\0", 2), "PsVersionMust holds"},
      {"line feed in the digest", &Release::sha256, "ab\n", "PsVersionSHA256 holds"},
      {"empty digest", &Release::sha256, "", "PsVersionSHA256 is empty"},
      {"empty size", &Release::size, "", "PsVersionSize is not"},
      {"negative size", &Release::size, "-1", "PsVersionSize is not"},
      {"size with a leading zero", &Release::size, "0100", "PsVersionSize is not"},
      {"size with a blank", &Release::size, "100 ", "PsVersionSize is not"},
      {"size past 2^63 - 1", &Release::size, "9223372036854775808", "PsVersionSize is not"},
      {"serial 0", &Release::serial, "0", "PsVersionSerial is not"},
      {"serial in hex", &Release::serial, "0x7", "PsVersionSerial is not"},
      {"missing serial", &Release::serial, "", "PsVersionSerial is not"},
      {"line feed in the serial", &Release::serial, "7\n", "PsVersionSerial holds"},
  };
  for (const auto& c : cases) {
    Release release = SignedRelease();
    release.*c.field = c.value;
    std::string error;
    EXPECT_EQ(Statement(release, &error), std::nullopt) << c.name;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
  }
}

// The same fault in the operator's words and in the merchant's, each whole.
TEST(StatementFault, EachFaultIsNamedForTheOperatorAndForTheMerchant) {
  using Kind = StatementFault::Kind;
  struct Case {
    std::optional<StatementFault> fault;
    Kind kind;
    const char* operatorText;
    const char* merchantText;
  };
  const auto with = [](std::string Release::*field, std::string value) {
    Release release = SignedRelease();
    release.*field = std::move(value);
    return StatementFaultOf(release);
  };
  const Case cases[] = {
      {with(&Release::url, "http://a/\n"), Kind::kLineBreak, "PsVersionNewURL holds a line break or NUL",
       "PsVersionNewURL 含有换行符或 NUL"},
      {with(&Release::sha256, ""), Kind::kNoDigest, "PsVersionSHA256 is empty", "PsVersionSHA256 为空"},
      {with(&Release::size, "-1"), Kind::kNotBytes, "PsVersionSize is not a number of bytes: \"-1\"",
       "PsVersionSize 不是字节数：\"-1\""},
      {with(&Release::serial, "0"), Kind::kNotSerial, "PsVersionSerial is not a serial from 1: \"0\"",
       "PsVersionSerial 不是从 1 起的序号：\"0\""},
      {ExpiryFaultOf("2027-01-12 09:30"), Kind::kNotUtcTime,
       "PsVersionExpires is not a UTC time YYYY-MM-DDTHH:MM:SSZ: \"2027-01-12 09:30\"",
       "PsVersionExpires 不是 YYYY-MM-DDTHH:MM:SSZ 格式的 UTC 时间：\"2027-01-12 09:30\""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.fault) << c.operatorText;
    EXPECT_EQ(c.fault->kind, c.kind) << c.operatorText;
    EXPECT_EQ(OperatorText(*c.fault), c.operatorText);
    EXPECT_EQ(MerchantText(*c.fault), c.merchantText);
  }
  EXPECT_EQ(StatementFaultOf(SignedRelease()), std::nullopt);
  EXPECT_EQ(ExpiryFaultOf(v::kExpires), std::nullopt);
}

TEST(TimestampStatement, NamesTheReleaseStatementsDigestAndTheExpiry) {
  EXPECT_EQ(TimestampStatement(v::kStatementSha256, v::kExpires), v::kTimestampStatement);
  struct Case {
    const char* name;
    std::string digest;
    std::string expires;
    const char* error;  // how the message begins
  };
  const std::string digest = v::kStatementSha256;
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {"empty digest", "", v::kExpires, "the release statement's SHA-256 is not"},
      {"upper-case digest", upper, v::kExpires, "the release statement's SHA-256 is not"},
      {"short digest", digest.substr(1), v::kExpires, "the release statement's SHA-256 is not"},
      {"line in the digest", digest.substr(1) + "\n", v::kExpires, "the release statement's SHA-256 is not"},
      {"no expiry", digest, "", "PsVersionExpires is not"},
      {"expiry without zone", digest, "2027-01-12T09:30:00", "PsVersionExpires is not"},
      {"expiry with an offset", digest, "2027-01-12T09:30:00+08:00", "PsVersionExpires is not"},
      {"expiry as a number", digest, "1799746200", "PsVersionExpires is not"},
      {"expiry on 30 February", digest, "2027-02-30T09:30:00Z", "PsVersionExpires is not"},
      {"expiry at hour 24", digest, "2027-01-12T24:00:00Z", "PsVersionExpires is not"},
      {"expiry before 1970", digest, "1969-12-31T23:59:59Z", "PsVersionExpires is not"},
      {"forged line after the expiry", digest, std::string(v::kExpires) + "\nX=1", "PsVersionExpires is not"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(TimestampStatement(c.digest, c.expires, &error), std::nullopt) << c.name;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
  }
}

TEST(ReleasePublicKey, TakesAnUncompressedP256KeyWithAnyLineEnds) {
  const auto key = ParsePublicKeyPem(v::kPublicKeyPem);
  ASSERT_TRUE(key);
  // The point is the last 64 bytes of the DER form, whatever the line ends.
  std::string pem = v::kPublicKeyPem, base64;
  for (size_t at = 0; (at = pem.find('\n', at)) != std::string::npos; at += 2) pem.replace(at, 1, "\r\n");
  EXPECT_EQ(ParsePublicKeyPem(pem), key);
  const std::string body(v::kPublicKeyPem + 27, sizeof(v::kPublicKeyPem) - 1 - 27 - 25);
  for (const char c : body) {
    if (c != '\n') base64 += c;
  }
  const auto der = qor::Base64Decode(base64);
  ASSERT_TRUE(der);
  EXPECT_EQ(std::string(key->begin(), key->end()), der->substr(der->size() - 64));
}

TEST(ReleasePublicKey, RefusesEverythingElse) {
  std::string damaged = v::kPublicKeyPem;
  damaged[40] = '*';
  std::string truncated = v::kPublicKeyPem;
  truncated.erase(30, 4);  // still base64, four bytes short
  const std::string cases[] = {
      "",
      v::kCompressedPublicKeyPem,
      v::kP384PublicKeyPem,
      damaged,
      truncated,
      std::string("x") + v::kPublicKeyPem,
      std::string(v::kPublicKeyPem) + "x",
      "-----BEGIN PUBLIC KEY----------END PUBLIC KEY-----",
      "-----BEGIN PRIVATE KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE\n-----END PRIVATE KEY-----\n",
  };
  for (const auto& pem : cases) EXPECT_EQ(ParsePublicKeyPem(pem), std::nullopt) << pem;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int b : values) bytes += static_cast<char>(b);
  return bytes;
}

TEST(ReleaseSignatureDer, GivesRAndSPaddedTo32Bytes) {
  const auto der = qor::Base64Decode(v::kSignature);
  ASSERT_TRUE(der);
  const auto signature = ParseSignatureDer(*der);
  ASSERT_TRUE(signature);
  // r is 32 bytes as written; s had a zero byte in front of its high bit.
  EXPECT_EQ(std::string(signature->begin(), signature->begin() + 32), der->substr(4, 32));
  EXPECT_EQ(std::string(signature->begin() + 32, signature->end()), der->substr(39, 32));

  // Short numbers are padded in front: r = 1, s = 0x80 (written 00 80).
  const auto small = ParseSignatureDer(Bytes({0x30, 0x07, 0x02, 0x01, 0x01, 0x02, 0x02, 0x00, 0x80}));
  ASSERT_TRUE(small);
  P256Signature expected{};
  expected[31] = 0x01;
  expected[63] = 0x80;
  EXPECT_EQ(*small, expected);
}

TEST(ReleaseSignatureDer, RefusesAnythingButStrictDer) {
  const std::string r33 = Bytes({0x02, 0x21, 0x00}) + std::string(32, '\x80');
  const std::string r33Large = Bytes({0x02, 0x21, 0x01}) + std::string(32, '\x80');
  const std::pair<std::string, const char*> cases[] = {
      {"", "empty"},
      {Bytes({0x30, 0x00}), "no numbers"},
      {Bytes({0x31, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01}), "not a SEQUENCE"},
      {Bytes({0x30, 0x07, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01}), "length longer than the data"},
      {Bytes({0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01, 0x00}), "bytes after the SEQUENCE"},
      {Bytes({0x30, 0x09, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01}), "a third number"},
      {Bytes({0x30, 0x06, 0x02, 0x01, 0x81, 0x02, 0x01, 0x01}), "negative r"},
      {Bytes({0x30, 0x07, 0x02, 0x02, 0x00, 0x01, 0x02, 0x01, 0x01}), "a zero byte not needed"},
      {Bytes({0x30, 0x05, 0x02, 0x00, 0x02, 0x01, 0x01}), "an empty number"},
      {Bytes({0x30, 0x06, 0x04, 0x01, 0x01, 0x02, 0x01, 0x01}), "not an INTEGER"},
      {Bytes({0x30, 0x81, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x01}), "long-form length"},
      {Bytes({0x30, 0x26}) + r33Large + Bytes({0x02, 0x01, 0x01}), "r above 2^256"},
      {Bytes({0x30, 0x25}) + r33 + Bytes({0x02, 0x01}), "s cut short"},
  };
  for (const auto& [der, what] : cases) EXPECT_EQ(ParseSignatureDer(der), std::nullopt) << what;
  EXPECT_TRUE(ParseSignatureDer(Bytes({0x30, 0x26}) + r33 + Bytes({0x02, 0x01, 0x01})));
}

}  // namespace
