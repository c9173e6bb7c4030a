// The release check with CNG under Wine, against signatures `openssl` made
// (the vectors the native tests verify with libcrypto), and the highest
// installed serial in the registry.
#include "installer/ReleaseCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReleaseVectors.h"
#include "TestReleaseKey.h"
#include "installer/InstalledRelease.h"
#include "installer/win/Error.h"
#include "installer/win/QorWindows.h"
#include "installer/win/Strings.h"
#include "installer/win/UniqueAny.h"

#include <sddl.h>

namespace {

using qor::installer::CheckRelease;
using qor::release::Release;
namespace v = qor::release::vectors;

Release SignedRelease() { return {v::kVersion, v::kUrl, v::kMust, v::kSha256, v::kSize, v::kSerial, v::kExpires}; }

qor::release::P256PublicKey Key() { return *qor::release::ParsePublicKeyPem(v::kPublicKeyPem); }

// A minute before the signed expiry.
constexpr std::int64_t kBeforeExpiry = v::kExpiresSeconds - 60;

TEST(ReleaseCheck, TheSignedReleasePassesWithItsSignedTerms) {
  for (const std::optional<std::uint64_t> highest : {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(7)}) {
    const auto verdict = CheckRelease(Key(), SignedRelease(), v::kSignature, kBeforeExpiry, highest);
    ASSERT_EQ(verdict.refusal, std::nullopt) << qor::win::WideToUtf8(*verdict.refusal);
    EXPECT_EQ(verdict.terms.size, 18734522);
    EXPECT_EQ(verdict.terms.serial, 7u);
    EXPECT_EQ(verdict.terms.expires, v::kExpiresSeconds);
  }
}

TEST(ReleaseCheck, EveryChangeEveryOtherSignatureAndEveryTermThatFailsIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    std::string Release::*field;  // changed to `value` when set
    std::string value;
    std::string signature;
    std::int64_t now;
    std::optional<std::uint64_t> highestInstalled;
    std::wstring reason;
  };
  const std::wstring kNotSigned = L"does not sign these";
  std::string flippedBit = v::kSignature;
  flippedBit[20] = flippedBit[20] == 'A' ? 'B' : 'A';
  const Case cases[] = {
      {"version", &Release::version, "2.4.1", v::kSignature, kBeforeExpiry, {}, kNotSigned},
      {"address",
       &Release::url,
       "http://downloads.zomo.example/QorSetup.zip",
       v::kSignature,
       kBeforeExpiry,
       {},
       kNotSigned},
      {"must", &Release::must, "0", v::kSignature, kBeforeExpiry, {}, kNotSigned},
      {"digest", &Release::sha256, std::string(64, '0'), v::kSignature, kBeforeExpiry, {}, kNotSigned},
      {"digest in capitals",
       &Release::sha256,
       "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08",
       v::kSignature,
       kBeforeExpiry,
       {},
       kNotSigned},
      {"size", &Release::size, "18734523", v::kSignature, kBeforeExpiry, {}, kNotSigned},
      {"serial raised", &Release::serial, "8", v::kSignature, kBeforeExpiry, {}, kNotSigned},
      {"expiry postponed", &Release::expires, "2027-02-12T09:30:00Z", v::kSignature, kBeforeExpiry, {}, kNotSigned},
      {"another key's signature", nullptr, "", v::kOtherKeySignature, kBeforeExpiry, {}, kNotSigned},
      {"a changed signature", nullptr, "", flippedBit, kBeforeExpiry, {}, kNotSigned},
      {"the older format's signature",
       nullptr,
       "",
       v::kFormat1Signature,
       kBeforeExpiry,
       {},
       L"signs a release statement of format 1"},
      {"the older format without the new options",
       &Release::serial,
       "",
       v::kFormat1Signature,
       kBeforeExpiry,
       {},
       L"signs a release statement of format 1"},
      {"no signature", nullptr, "", "", kBeforeExpiry, {}, L"no PsVersionSignature"},
      {"not base64", nullptr, "", "not base64!", kBeforeExpiry, {}, L"not a base64 DER ECDSA signature"},
      {"base64 of no DER", nullptr, "", "AAAA", kBeforeExpiry, {}, L"not a base64 DER ECDSA signature"},
      {"no digest", &Release::sha256, "", v::kSignature, kBeforeExpiry, {}, L"PsVersionSHA256 is empty"},
      {"no serial", &Release::serial, "", v::kSignature, kBeforeExpiry, {}, L"PsVersionSerial is not a serial"},
      {"a forged line",
       &Release::url,
       std::string(v::kUrl) + "\nPsVersionMust=1",
       v::kSignature,
       kBeforeExpiry,
       {},
       L"PsVersionNewURL holds a line break"},
      {"expired past the skew",
       nullptr,
       "",
       v::kSignature,
       v::kExpiresSeconds + 301,
       {},
       L"the release expired at 2027-01-12T09:30:00Z and this machine's clock says 2027-01-12T09:35:01Z"},
      {"older than the installed one", nullptr, "", v::kSignature, kBeforeExpiry, 8,
       L"the release's serial 7 is lower than 8, the highest this machine has installed"},
  };
  for (const auto& c : cases) {
    Release release = SignedRelease();
    if (c.field) release.*c.field = c.value;
    const auto verdict = CheckRelease(Key(), release, c.signature, c.now, c.highestInstalled);
    ASSERT_TRUE(verdict.refusal) << c.name;
    EXPECT_NE(verdict.refusal->find(c.reason), std::wstring::npos)
        << c.name << ": " << qor::win::WideToUtf8(*verdict.refusal);
  }
}

TEST(ReleaseCheck, AnInstallerWithoutAKeyRefusesEveryRelease) {
  const auto verdict = CheckRelease(std::nullopt, SignedRelease(), v::kSignature, kBeforeExpiry, std::nullopt);
  ASSERT_TRUE(verdict.refusal);
  EXPECT_NE(verdict.refusal->find(L"carries no release key"), std::wstring::npos);
}

TEST(ReleaseCheck, ASignatureMadeByCngVerifiesLikeOpenssls) {
  const auto& key = qor::test::ReleaseKey();
  const std::string statement = *qor::release::Statement(SignedRelease());
  EXPECT_EQ(CheckRelease(key.Public(), SignedRelease(), key.Sign(statement), kBeforeExpiry, {}).refusal, std::nullopt);
}

// The key, made as anyone with the rights could, with the rights it inherits.
qor::win::unique_hkey CreatedKey(const std::wstring& path) {
  qor::win::unique_hkey key;
  EXPECT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                              nullptr, key.put(), nullptr),
            ERROR_SUCCESS);
  return key;
}

TEST(InstalledRelease, KeepsTheHighestSerialRecorded) {
  qor::test::ScratchReleaseRecord record;
  using qor::installer::HighestInstalledSerial;
  using qor::installer::RecordInstalledSerial;
  EXPECT_EQ(HighestInstalledSerial(record.Key()), std::nullopt) << "nothing installed yet";
  RecordInstalledSerial(5, record.Key());
  EXPECT_EQ(HighestInstalledSerial(record.Key()), 5u);
  RecordInstalledSerial(3, record.Key());
  EXPECT_EQ(HighestInstalledSerial(record.Key()), 5u) << "an older release installed again lowers nothing";
  RecordInstalledSerial(9, record.Key());
  EXPECT_EQ(HighestInstalledSerial(record.Key()), 9u);
}

TEST(InstalledRelease, TheKeyIsChangedByAdministratorsOnlyAndReadByUsers) {
  qor::test::ScratchReleaseRecord record;
  // A key that someone made before with other rights gets them replaced.
  CreatedKey(record.Key());
  qor::installer::RecordInstalledSerial(1, record.Key());
  qor::win::unique_hkey key;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, record.Key().c_str(), 0, READ_CONTROL | KEY_WOW64_64KEY, key.put()),
            ERROR_SUCCESS);
  DWORD size = 0;
  ::RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, nullptr, &size);
  std::vector<BYTE> descriptor(size);
  ASSERT_EQ(::RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor.data(), &size), ERROR_SUCCESS);
  wchar_t* text = nullptr;
  ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr));
  const std::wstring sddl = text;
  ::LocalFree(text);
  EXPECT_EQ(sddl, L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)");
}

TEST(InstalledRelease, AValueOfAnotherTypeIsAnErrorNotNothingInstalled) {
  qor::test::ScratchReleaseRecord record;
  const qor::win::unique_hkey key = CreatedKey(record.Key());
  const wchar_t text[] = L"99";
  ASSERT_EQ(::RegSetValueExW(key.get(), L"HighestReleaseSerial", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             sizeof(text)),
            ERROR_SUCCESS);
  try {
    qor::installer::HighestInstalledSerial(record.Key());
    ADD_FAILURE() << "no error";
  } catch (const qor::win::Error& e) {
    EXPECT_EQ(e.Code(), ERROR_INVALID_DATA);
    EXPECT_NE(e.Message().find(L"HighestReleaseSerial"), std::wstring::npos);
  }
}

}  // namespace
