/*
 * Makes ECDSA P-256 key pairs with CNG and uses them to sign and countersign release statements as
 * the publisher's keys would. The constructor generates a pair and keeps the exported public X and
 * Y. Sign hashes a message with SHA-256 and returns the base64 DER signature. SignRelease fills a
 * TdmClient's release fields, signs the statement built from them with this key, and has
 * TimestampKey() countersign it. ReleaseKey and TimestampKey each hand out one function-local key,
 * and ScratchReleaseRecord clears a per-process HKLM key on construction and destruction.
 */
#include "TestReleaseKey.h"

#include <algorithm>
#include <vector>

#include "core/Base64.h"
#include "core/ReleaseTerms.h"
#include "installer/ReleaseCheck.h"
#include "installer/win/Error.h"
#include "installer/win/Strings.h"

namespace qor::test {
TestReleaseKey::TestReleaseKey() {
  // The provider handle is kept as a member because the key pair below is generated from it.
  win::ThrowIfNtFailed(::BCryptOpenAlgorithmProvider(algorithm_.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0),
                       L"BCryptOpenAlgorithmProvider(ECDSA_P256)");
  // 256 is the key length in bits that P-256 takes; the pair cannot sign or be exported until it
  // is finalized.
  win::ThrowIfNtFailed(::BCryptGenerateKeyPair(algorithm_.get(), key_.put(), 256, 0), L"BCryptGenerateKeyPair");
  win::ThrowIfNtFailed(::BCryptFinalizeKeyPair(key_.get(), 0), L"BCryptFinalizeKeyPair");
  // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + public_.size());
  ULONG size = 0;
  win::ThrowIfNtFailed(::BCryptExportKey(key_.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, blob.data(),
                                         static_cast<ULONG>(blob.size()), &size, 0),
                       L"BCryptExportKey");
  // Skipping the header leaves X then Y, each 32 bytes on this curve, which is what public_ holds.
  std::copy(blob.begin() + sizeof(BCRYPT_ECCKEY_BLOB), blob.end(), public_.begin());
}

std::string TestReleaseKey::Sign(std::string_view message) const {
  win::Sha256 hash;
  hash.Update(message.data(), message.size());
  // BCryptSignHash signs the bytes it is given as a digest, so hashing here is what makes the
  // signature cover the message's SHA-256.
  win::Sha256::Digest digest = hash.Finish();
  // The provider writes r and s as fixed-size raw values; SignatureDer turns them into the DER
  // form before base64.
  release::P256Signature raw{};
  ULONG size = 0;
  win::ThrowIfNtFailed(::BCryptSignHash(key_.get(), nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                                        raw.data(), static_cast<ULONG>(raw.size()), &size, 0),
                       L"BCryptSignHash");
  return Base64Encode(release::SignatureDer(raw));
}

std::string TestReleaseKey::Countersign(std::string_view statement, std::string_view expires) const {
  win::Sha256 hash;
  hash.Update(statement.data(), statement.size());
  // The timestamp statement covers the hex SHA-256 of the statement and the expiry, not the
  // statement itself.
  const auto timestamp = release::TimestampStatement(win::WideToUtf8(hash.FinishHex()), expires);
  // An expiry without a timestamp statement gets a signature of nothing: the
  // check refuses it for its form.
  return Sign(timestamp.value_or(""));
}

// Whichever key this is called on, the timestamp key is always the program-wide TimestampKey().
installer::ConnectionSettings TestReleaseKey::Settings() const {
  installer::ConnectionSettings settings;
  settings.releaseKey = public_;
  settings.timestampKey = TimestampKey().Public();
  return settings;
}

void TestReleaseKey::SignRelease(TdmClient& client, std::int64_t size, std::uint64_t serial,
                                 std::int64_t expires) const {
  // Size, serial and expiry are stored first because the statement below is built from these
  // fields as text.
  client.FTepVersionSize = std::to_wstring(size);
  client.FTepVersionSerial = std::to_wstring(serial);
  // A negative expires means UtcNow() plus 3600 seconds, so the default -1 gives an expiry one
  // hour ahead.
  client.FTepVersionExpires =
      win::Utf8ToWide(release::FormatUtcTime(expires >= 0 ? expires : installer::UtcNow() + 3600));
  using win::WideToUtf8;
  // The statement takes six fields in this order; the expiry is not among them and is bound only
  // by the countersignature.
  const auto statement = release::Statement({WideToUtf8(client.FTepVersion), WideToUtf8(client.FTepVersionNewURL),
                                             WideToUtf8(client.FVerMustText), WideToUtf8(client.FTepVersionSHA256),
                                             WideToUtf8(client.FTepVersionSize), WideToUtf8(client.FTepVersionSerial)});
  // A release without a statement (no digest, say) gets a signature of
  // nothing: the check refuses it for what it lacks.
  client.FTepVersionSignature = win::Utf8ToWide(Sign(statement.value_or("")));
  // The countersignature comes from TimestampKey(), over the same statement and the expiry text
  // just stored.
  client.FTepVersionTimestamp =
      win::Utf8ToWide(TimestampKey().Countersign(statement.value_or(""), WideToUtf8(client.FTepVersionExpires)));
}

// The static is built on the first call only, and the language makes that first call thread-safe;
// ReleaseKey and TimestampKey hold two distinct keys.
const TestReleaseKey& ReleaseKey() {
  static const TestReleaseKey key;
  return key;
}

const TestReleaseKey& TimestampKey() {
  static const TestReleaseKey key;
  return key;
}

// The process id keeps concurrent test processes apart; the result of the delete is ignored, so a
// key that is not there is fine.
ScratchReleaseRecord::ScratchReleaseRecord()
    : key_(L"SOFTWARE\\QorIntTests\\Release" + std::to_wstring(::GetCurrentProcessId())) {
  ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), KEY_WOW64_64KEY, 0);
}

ScratchReleaseRecord::~ScratchReleaseRecord() {
  ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), KEY_WOW64_64KEY, 0);
}

}  // namespace qor::test
