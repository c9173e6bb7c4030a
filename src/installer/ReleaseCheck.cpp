#include "installer/ReleaseCheck.h"

#include "core/Base64.h"
#include "installer/win/EcdsaP256.h"
#include "installer/win/Error.h"
#include "installer/win/QorWindows.h"
#include "installer/win/Sha256.h"
#include "installer/win/Strings.h"

namespace qor::installer {
namespace {

// The signature's r and s, or nullopt when the text is not base64 DER.
std::optional<release::P256Signature> ParsedSignature(std::string_view base64) {
  const auto der = Base64Decode(base64);
  return der ? release::ParseSignatureDer(*der) : std::nullopt;
}

}  // namespace

std::optional<std::wstring> SignatureRefusal(const release::P256PublicKey& key, const ServedRelease& served) {
  if (served.signature.empty()) return L"the release has no PsVersionSignature";
  const auto parsed = ParsedSignature(served.signature);
  if (!parsed) return L"PsVersionSignature is not a base64 DER ECDSA signature";
  try {
    std::string error;
    const auto statement = release::Statement(served.release, &error);
    if (statement && win::VerifyP256Signature(key, *statement, *parsed)) return std::nullopt;
    // A release signed in an older format is refused, and named: format 1
    // could be replayed for ever, format 2 put the expiry under the key that
    // has to stay offline.
    for (const int format : {1, 2}) {
      const auto older = release::OlderStatement(format, served.release, served.expires);
      if (older && win::VerifyP256Signature(key, *older, *parsed)) {
        return L"PsVersionSignature signs a release statement of format " + std::to_wstring(format) +
               L"; this installer takes format " + std::to_wstring(release::kStatementFormat) +
               L" only: publish the release again";
      }
    }
    if (!statement) return win::Utf8ToWide(error);
    return L"PsVersionSignature does not sign these PsVersion, PsVersionNewURL, PsVersionMust, PsVersionSHA256, "
           L"PsVersionSize and PsVersionSerial with the release key";
  } catch (const win::Error& e) {
    return e.Message();
  }
}

std::optional<std::wstring> TimestampRefusal(const release::P256PublicKey& key, std::string_view statement,
                                             const ServedRelease& served) {
  if (served.timestamp.empty()) return L"the release has no PsVersionTimestamp";
  const auto parsed = ParsedSignature(served.timestamp);
  if (!parsed) return L"PsVersionTimestamp is not a base64 DER ECDSA signature";
  try {
    win::Sha256 hash;
    hash.Update(statement.data(), statement.size());
    std::string error;
    const auto countersigned = release::TimestampStatement(win::WideToUtf8(hash.FinishHex()), served.expires, &error);
    if (!countersigned) return win::Utf8ToWide(error);
    if (win::VerifyP256Signature(key, *countersigned, *parsed)) return std::nullopt;
    return L"PsVersionTimestamp does not countersign this release statement and PsVersionExpires with the "
           L"timestamp key";
  } catch (const win::Error& e) {
    return e.Message();
  }
}

ReleaseVerdict CheckRelease(const ReleaseKeys& keys, const ServedRelease& served, std::int64_t now,
                            std::optional<std::uint64_t> highestInstalledSerial) {
  if (!keys.release) {
    return {
        L"this installer carries no release key (\"releasePublicKey\" of its settings resource is empty), so no "
        L"release can be checked",
        {}};
  }
  if (!keys.timestamp) {
    return {
        L"this installer carries no timestamp key (\"timestampPublicKey\" of its settings resource is empty), so "
        L"no release can be checked",
        {}};
  }
  if (auto refusal = SignatureRefusal(*keys.release, served)) return {std::move(refusal), {}};
  // The statement exists: the release key signed it.
  const std::string statement = *release::Statement(served.release);
  if (auto refusal = TimestampRefusal(*keys.timestamp, statement, served)) return {std::move(refusal), {}};
  // Only signed values from here on: the terms are those of the statement
  // and the timestamp that were just verified.
  const release::ReleaseTerms terms = *release::ParseTerms(served.release, served.expires);
  if (const auto refusal = release::TermsRefusal(terms, now, highestInstalledSerial)) {
    return {win::Utf8ToWide(*refusal), {}};
  }
  return {std::nullopt, terms};
}

std::int64_t UtcNow() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // 100 ns ticks since 1601; 11644473600 s from 1601 to 1970.
  return static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
}

}  // namespace qor::installer
