// The release check with CNG under Wine, against signatures `openssl` made
// (the vectors the native tests verify with libcrypto).
#include "installer/ReleaseCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "ReleaseVectors.h"
#include "installer/win/Strings.h"

namespace {

using qor::installer::ReleaseRefusal;
using qor::release::Release;
namespace v = qor::release::vectors;

Release SignedRelease() { return {v::kVersion, v::kUrl, v::kMust, v::kSha256}; }

qor::release::P256PublicKey Key() { return *qor::release::ParsePublicKeyPem(v::kPublicKeyPem); }

TEST(ReleaseCheck, TheSignedReleasePasses) {
  EXPECT_EQ(ReleaseRefusal(Key(), SignedRelease(), v::kSignature), std::nullopt);
}

TEST(ReleaseCheck, EveryChangeAndEveryOtherSignatureIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    Release release;
    std::string signature;
    std::wstring reason;
  };
  const std::wstring kNotSigned = L"does not sign these";
  std::string flippedBit = v::kSignature;
  flippedBit[20] = flippedBit[20] == 'A' ? 'B' : 'A';
  const Case cases[] = {
      {"version", {"2.4.1", v::kUrl, v::kMust, v::kSha256}, v::kSignature, kNotSigned},
      {"address",
       {v::kVersion, "http://downloads.zomo.example/QorSetup.zip", v::kMust, v::kSha256},
       v::kSignature,
       kNotSigned},
      {"must", {v::kVersion, v::kUrl, "0", v::kSha256}, v::kSignature, kNotSigned},
      {"digest", {v::kVersion, v::kUrl, v::kMust, std::string(64, '0')}, v::kSignature, kNotSigned},
      {"digest in capitals",
       {v::kVersion, v::kUrl, v::kMust, "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08"},
       v::kSignature,
       kNotSigned},
      {"another key's signature", SignedRelease(), v::kOtherKeySignature, kNotSigned},
      {"a changed signature", SignedRelease(), flippedBit, kNotSigned},
      {"no signature", SignedRelease(), "", L"no PsVersionSignature"},
      {"not base64", SignedRelease(), "not base64!", L"not a base64 DER ECDSA signature"},
      {"base64 of no DER", SignedRelease(), "AAAA", L"not a base64 DER ECDSA signature"},
      {"a forged line",
       {v::kVersion, std::string(v::kUrl) + "\nPsVersionMust=1", v::kMust, v::kSha256},
       v::kSignature,
       L"PsVersionNewURL holds a line break"},
  };
  for (const auto& c : cases) {
    const auto refusal = ReleaseRefusal(Key(), c.release, c.signature);
    ASSERT_TRUE(refusal) << c.name;
    EXPECT_NE(refusal->find(c.reason), std::wstring::npos) << c.name << ": " << qor::win::WideToUtf8(*refusal);
  }
}

}  // namespace
