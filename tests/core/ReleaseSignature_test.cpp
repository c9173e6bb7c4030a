// The release statement's bytes and the parsing of the public key and the
// signature that come from outside (the settings resource, the settings
// server). Whether a parsed signature verifies is tested where a verifier
// is: natively with libcrypto (tests/server), under Wine with CNG (tests/win).
#include "core/ReleaseSignature.h"

#include <gtest/gtest.h>

#include <string>

#include "ReleaseVectors.h"
#include "core/Base64.h"

namespace {

using namespace qor::release;
namespace v = qor::release::vectors;

Release SignedRelease() { return {v::kVersion, v::kUrl, v::kMust, v::kSha256}; }

TEST(ReleaseStatement, IsTheDocumentedLinesInTheirOrder) {
  EXPECT_EQ(Statement(SignedRelease()), v::kStatement);
  // Values go in as stored: UTF-8, spaces and '=' included, empty allowed.
  EXPECT_EQ(Statement({"版本 2=a", "", "0", "ABC"}),
            "QorInt release statement 1\nPsVersion=版本 2=a\nPsVersionNewURL=\nPsVersionMust=0\nPsVersionSHA256=ABC\n");
}

TEST(ReleaseStatement, RefusesValuesThatCouldForgeALine) {
  const std::pair<Release, const char*> cases[] = {
      {{"1\nPsVersionNewURL=http://evil/", v::kUrl, v::kMust, v::kSha256}, "PsVersion "},
      {{v::kVersion, "http://a/\r", v::kMust, v::kSha256}, "PsVersionNewURL "},
      {{v::kVersion, v::kUrl, std::string("1\0", 2), v::kSha256}, "PsVersionMust "},
      {{v::kVersion, v::kUrl, v::kMust, "ab\n"}, "PsVersionSHA256 "},
  };
  for (const auto& [release, name] : cases) {
    std::string error;
    EXPECT_EQ(Statement(release, &error), std::nullopt) << name;
    EXPECT_EQ(error.rfind(name, 0), 0u) << error;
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
