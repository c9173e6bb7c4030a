// The release check with CNG under Wine, against signatures `openssl` made
// (the vectors the native tests verify with libcrypto), and the highest
// installed serial in the registry.
#include "installer/ReleaseCheck.h"

#include <gtest/gtest.h>

#include <functional>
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
using qor::installer::ReleaseKeys;
using qor::installer::ServedRelease;
using qor::release::Release;
namespace v = qor::release::vectors;

// The release the vectors' release key signed and their timestamp key
// countersigned until kExpires.
ServedRelease Served() {
  // The fields follow ServedRelease: version, URL, must, digest, size and serial make the signed
  // release, then come the release signature, the expiry text and the timestamp countersignature.
  // Each call builds a fresh value, so a case that changes its copy cannot affect later ones.
  return {{v::kVersion, v::kUrl, v::kMust, v::kSha256, v::kSize, v::kSerial},
          v::kSignature,
          v::kExpires,
          v::kTimestampSignature};
}

ReleaseKeys Keys() {
  return {qor::release::ParsePublicKeyPem(v::kPublicKeyPem),
          qor::release::ParsePublicKeyPem(v::kTimestampPublicKeyPem)};
}

// A minute before the countersigned expiry.
constexpr std::int64_t kBeforeExpiry = v::kExpiresSeconds - 60;

// The reasons the merchant reads in the log after "校验失败:".
constexpr wchar_t kNotSigned[] =
    L"不是发布密钥对这些 PsVersion、PsVersionNewURL、PsVersionMust、PsVersionSHA256、PsVersionSize 和 PsVersionSerial "
    L"的签名";
constexpr wchar_t kNotCountersigned[] = L"PsVersionTimestamp 不是时间戳密钥对这份发布声明和 PsVersionExpires 的副署";

// The clock skew allowed after expiry is 300 seconds. The check at +300 passes, and the next test
// refuses +301, where expiry 09:30:00 plus 5:01 gives 09:35:01.
TEST(ReleaseCheck, TheSignedAndTimestampedReleasePassesWithItsSignedTerms) {
  // The loop runs once with nothing installed and once with an installed highest serial of 7,
  // equal to the release's own serial. An equal serial is therefore accepted; only a lower one is
  // refused, as the case against 8 shows.
  for (const std::optional<std::uint64_t> highest : {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(7)}) {
    const auto verdict = CheckRelease(Keys(), Served(), kBeforeExpiry, highest);
    // gtest evaluates the streamed message only when the assertion fails, which is when refusal
    // holds a value, so the dereference is never reached on an empty optional.
    ASSERT_EQ(verdict.refusal, std::nullopt) << qor::win::WideToUtf8(*verdict.refusal);
    // The verdict's terms come from the signed text: the size parses to 18734522, the serial to 7,
    // and the expiry to the same epoch seconds as the vector.
    EXPECT_EQ(verdict.terms.size, 18734522);
    EXPECT_EQ(verdict.terms.serial, 7u);
    EXPECT_EQ(verdict.terms.expires, v::kExpiresSeconds);
  }
  // Within the clock skew after the expiry.
  EXPECT_EQ(CheckRelease(Keys(), Served(), v::kExpiresSeconds + 300, {}).refusal, std::nullopt);
}

TEST(ReleaseCheck, EveryChangeEveryOtherSignatureAndEveryTermThatFailsIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    std::function<void(ServedRelease&)> change;
    std::wstring reason;
    // Every case checks one minute before expiry with no installed record, unless it overrides
    // these. Only the last two cases do.
    std::int64_t now = kBeforeExpiry;
    std::optional<std::uint64_t> highestInstalled = {};
  };
  // Flipping one base64 character at index 20 between 'A' and 'B' always changes it and keeps it
  // inside the alphabet. The text still decodes, but the signature no longer matches.
  std::string flippedBit = v::kSignature;
  flippedBit[20] = flippedBit[20] == 'A' ? 'B' : 'A';
  std::string flippedTimestamp = v::kTimestampSignature;
  flippedTimestamp[20] = flippedTimestamp[20] == 'A' ? 'B' : 'A';
  // `set` returns a change that overwrites one string member of the signed release through a
  // pointer to member. Field and value are captured by copy, so the change stays valid after `set`
  // returns.
  const auto set = [](std::string Release::*field, std::string value) {
    return [field, value](ServedRelease& s) { s.release.*field = value; };
  };
  // Reading the expected reasons shows the rules. Any change to a signed field, including only
  // upper-casing the digest or raising the serial, breaks the release signature. Signatures from
  // other keys or over older formats are refused, each with its own reason. An empty, malformed or
  // line-breaking field is refused by name before any signature is checked. The expiry and the
  // timestamp are covered only by the countersignature.
  const Case cases[] = {
      // What the release is: only what the release key signed.
      {"version", set(&Release::version, "2.4.1"), kNotSigned},
      {"address", set(&Release::url, "http://downloads.zomo.example/QorSetup.zip"), kNotSigned},
      {"must", set(&Release::must, "0"), kNotSigned},
      {"digest", set(&Release::sha256, std::string(64, '0')), kNotSigned},
      {"digest in capitals", set(&Release::sha256, "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08"),
       kNotSigned},
      {"size", set(&Release::size, "18734523"), kNotSigned},
      {"serial raised", set(&Release::serial, "8"), kNotSigned},
      {"another key's signature", [](ServedRelease& s) { s.signature = v::kOtherKeySignature; }, kNotSigned},
      {"the timestamp key's signature in its place", [](ServedRelease& s) { s.signature = v::kTimestampSignature; },
       kNotSigned},
      {"a changed signature", [&](ServedRelease& s) { s.signature = flippedBit; }, kNotSigned},
      {"format 1's signature", [](ServedRelease& s) { s.signature = v::kFormat1Signature; },
       L"PsVersionSignature 签署的是第 1 版格式的发布声明，本安装程序只接受第 3 版：请重新发布"},
      {"format 1 without the newer options",
       [](ServedRelease& s) {
         s.signature = v::kFormat1Signature;
         s.release.serial.clear();
       },
       L"PsVersionSignature 签署的是第 1 版格式的发布声明，本安装程序只接受第 3 版：请重新发布"},
      {"format 2's signature, the expiry under the release key",
       [](ServedRelease& s) { s.signature = v::kFormat2Signature; },
       L"PsVersionSignature 签署的是第 2 版格式的发布声明，本安装程序只接受第 3 版：请重新发布"},
      {"no signature", [](ServedRelease& s) { s.signature.clear(); }, L"发布没有签名 PsVersionSignature"},
      {"not base64", [](ServedRelease& s) { s.signature = "not base64!"; },
       L"PsVersionSignature 不是 base64 编码的 DER ECDSA 签名"},
      {"base64 of no DER", [](ServedRelease& s) { s.signature = "AAAA"; },
       L"PsVersionSignature 不是 base64 编码的 DER ECDSA 签名"},
      {"no digest", set(&Release::sha256, ""), L"PsVersionSHA256 为空"},
      {"no serial", set(&Release::serial, ""), L"PsVersionSerial 不是从 1 起的序号：\"\""},
      {"a forged line", set(&Release::url, std::string(v::kUrl) + "\nPsVersionMust=1"),
       L"PsVersionNewURL 含有换行符或 NUL"},
      // Whether it is current: only what the timestamp key countersigned.
      {"expiry postponed", [](ServedRelease& s) { s.expires = "2027-02-12T09:30:00Z"; }, kNotCountersigned},
      {"expiry in another form", [](ServedRelease& s) { s.expires = "2027-01-12T09:30:00+00:00"; },
       L"PsVersionExpires 不是 YYYY-MM-DDTHH:MM:SSZ 格式的 UTC 时间：\"2027-01-12T09:30:00+00:00\""},
      {"no expiry", [](ServedRelease& s) { s.expires.clear(); },
       L"PsVersionExpires 不是 YYYY-MM-DDTHH:MM:SSZ 格式的 UTC 时间：\"\""},
      {"no timestamp", [](ServedRelease& s) { s.timestamp.clear(); }, L"发布没有时间戳 PsVersionTimestamp"},
      {"a timestamp that is not DER", [](ServedRelease& s) { s.timestamp = "AAAA"; },
       L"PsVersionTimestamp 不是 base64 编码的 DER ECDSA 签名"},
      {"a changed timestamp", [&](ServedRelease& s) { s.timestamp = flippedTimestamp; }, kNotCountersigned},
      {"the release key's signature as the timestamp",
       [](ServedRelease& s) { s.timestamp = v::kTimestampByReleaseKey; }, kNotCountersigned},
      {"the release signature as the timestamp", [](ServedRelease& s) { s.timestamp = v::kSignature; },
       kNotCountersigned},
      {"expired past the skew", [](ServedRelease&) {},
       L"发布已于 2027-01-12T09:30:00Z 过期，本机时钟是 2027-01-12T09:35:01Z (UTC)", v::kExpiresSeconds + 301},
      {"older than the installed one", [](ServedRelease&) {}, L"发布序号 7 低于本机安装过的最高序号 8", kBeforeExpiry,
       8},
  };
  // Each case starts from a fresh Served(), so only its own change differs from the accepted
  // release.
  for (const auto& c : cases) {
    ServedRelease served = Served();
    c.change(served);
    const auto verdict = CheckRelease(Keys(), served, c.now, c.highestInstalled);
    ASSERT_TRUE(verdict.refusal) << c.name;
    // The reason has to appear within the refusal, not equal it, since the refusal may carry more
    // text around the reason.
    EXPECT_NE(verdict.refusal->find(c.reason), std::wstring::npos)
        << c.name << ": " << qor::win::WideToUtf8(*verdict.refusal);
  }
}

// A timestamp names one statement: the timestamp of another release (an
// older one the same timestamp key countersigned) does not make this one
// current.
TEST(ReleaseCheck, ATimestampOfAnotherStatementIsRefused) {
  // These test keys can sign and countersign inside the process, whereas the vectors only carry
  // fixed signatures.
  const auto& releaseKey = qor::test::ReleaseKey();
  const auto& timestampKey = qor::test::TimestampKey();
  const ReleaseKeys keys{releaseKey.Public(), timestampKey.Public()};
  ServedRelease older = Served();
  older.release.serial = "6";
  ServedRelease current = Served();
  // Both releases get genuine release-key signatures over their own statements. Statement yields
  // an optional, which is dereferenced because these releases are well formed.
  for (ServedRelease* s : {&older, &current}) s->signature = releaseKey.Sign(*qor::release::Statement(s->release));
  // The two statements differ only in serial, 6 against 7, and both are countersigned with the
  // same expiry.
  older.timestamp = timestampKey.Countersign(*qor::release::Statement(older.release), v::kExpires);
  current.timestamp = timestampKey.Countersign(*qor::release::Statement(current.release), v::kExpires);
  // Both releases pass on their own, so the refusal below comes only from pairing one release with
  // the other's timestamp.
  EXPECT_EQ(CheckRelease(keys, current, kBeforeExpiry, {}).refusal, std::nullopt);
  EXPECT_EQ(CheckRelease(keys, older, kBeforeExpiry, {}).refusal, std::nullopt);
  ServedRelease mixed = current;
  mixed.timestamp = older.timestamp;
  const auto verdict = CheckRelease(keys, mixed, kBeforeExpiry, {});
  ASSERT_TRUE(verdict.refusal);
  EXPECT_NE(verdict.refusal->find(kNotCountersigned), std::wstring::npos);
  // The timestamp key alone makes nothing: its own signature of a statement
  // is not the release key's.
  ServedRelease byTimestampKey = current;
  // A statement signed by the timestamp key is refused as not signed by the release key, so the
  // two keys cannot stand in for each other.
  byTimestampKey.signature = timestampKey.Sign(*qor::release::Statement(current.release));
  const auto alone = CheckRelease(keys, byTimestampKey, kBeforeExpiry, {});
  ASSERT_TRUE(alone.refusal);
  EXPECT_NE(alone.refusal->find(kNotSigned), std::wstring::npos);
}

TEST(ReleaseCheck, AnInstallerWithoutBothKeysRefusesEveryRelease) {
  // With either key missing, the otherwise valid release is refused with a reason that names the
  // missing key.
  const auto noRelease = CheckRelease({std::nullopt, Keys().timestamp}, Served(), kBeforeExpiry, std::nullopt);
  ASSERT_TRUE(noRelease.refusal);
  EXPECT_NE(noRelease.refusal->find(L"本安装程序没有发布密钥"), std::wstring::npos);
  const auto noTimestamp = CheckRelease({Keys().release, std::nullopt}, Served(), kBeforeExpiry, std::nullopt);
  ASSERT_TRUE(noTimestamp.refusal);
  EXPECT_NE(noTimestamp.refusal->find(L"本安装程序没有时间戳密钥"), std::wstring::npos);
}

// The same check accepts signatures made with CNG, as well as the openssl-made vectors used by the
// other tests.
TEST(ReleaseCheck, SignaturesMadeByCngVerifyLikeOpenssls) {
  const auto& releaseKey = qor::test::ReleaseKey();
  const auto& timestampKey = qor::test::TimestampKey();
  ServedRelease served = Served();
  const std::string statement = *qor::release::Statement(served.release);
  served.signature = releaseKey.Sign(statement);
  served.timestamp = timestampKey.Countersign(statement, v::kExpires);
  EXPECT_EQ(CheckRelease({releaseKey.Public(), timestampKey.Public()}, served, kBeforeExpiry, {}).refusal,
            std::nullopt);
}

// The key, made as anyone with the rights could, with the rights it inherits.
qor::win::unique_hkey CreatedKey(const std::wstring& path) {
  // The key is created in the 64-bit view of HKLM with null security attributes, so it inherits
  // its parent's rights. EXPECT rather than ASSERT is used because ASSERT cannot return from a
  // non-void function, so a failure still returns an empty key.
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
  // With no value recorded yet, the highest serial is nullopt rather than 0.
  EXPECT_EQ(HighestInstalledSerial(record.Key()), std::nullopt) << "nothing installed yet";
  RecordInstalledSerial(5, record.Key());
  EXPECT_EQ(HighestInstalledSerial(record.Key()), 5u);
  // Recording 3 after 5 keeps 5. Recording 9 afterwards raises it, so the stored value only ever
  // increases.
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
  // READ_CONTROL is enough to read the key's DACL.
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
  // The DACL is protected (P), so nothing is inherited from the parent. SYSTEM and Builtin
  // Administrators get full access, Builtin Users get read access, and each entry is inherited by
  // subkeys (CI). The earlier rights must have been replaced, not merged.
  EXPECT_EQ(sddl, L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)");
}

// A REG_SZ value must not be read as 99 or as nothing installed. The expected error is
// ERROR_INVALID_DATA, and its message names the value.
TEST(InstalledRelease, AValueOfAnotherTypeIsAnErrorNotNothingInstalled) {
  qor::test::ScratchReleaseRecord record;
  const qor::win::unique_hkey key = CreatedKey(record.Key());
  const wchar_t text[] = L"99";
  // sizeof(text) includes the terminating NUL, as REG_SZ data should.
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
