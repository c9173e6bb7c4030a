#include "installer/ReleaseCheck.h"

#include "core/Base64.h"
#include "installer/win/EcdsaP256.h"
#include "installer/win/Error.h"
#include "installer/win/QorWindows.h"
#include "installer/win/Strings.h"

namespace qor::installer {

std::optional<std::wstring> SignatureRefusal(const release::P256PublicKey& key, const release::Release& release,
                                             std::string_view signature) {
  if (signature.empty()) return L"the release has no PsVersionSignature";
  const auto der = Base64Decode(signature);
  const auto parsed = der ? release::ParseSignatureDer(*der) : std::nullopt;
  if (!parsed) return L"PsVersionSignature is not a base64 DER ECDSA signature";
  try {
    std::string error;
    const auto statement = release::Statement(release, &error);
    if (statement && win::VerifyP256Signature(key, *statement, *parsed)) return std::nullopt;
    // A release published before the statement carried its size, serial and
    // expiry could be replayed for ever: it is refused, and named.
    const auto format1 = release::StatementFormat1(release);
    if (format1 && win::VerifyP256Signature(key, *format1, *parsed)) {
      return L"PsVersionSignature signs a release statement of format 1, without size, serial or expiry; this "
             L"installer takes format " +
             std::to_wstring(release::kStatementFormat) + L" only: publish the release again";
    }
    if (!statement) return win::Utf8ToWide(error);
    return L"PsVersionSignature does not sign these PsVersion, PsVersionNewURL, PsVersionMust, PsVersionSHA256, "
           L"PsVersionSize, PsVersionSerial and PsVersionExpires with the release key";
  } catch (const win::Error& e) {
    return e.Message();
  }
}

ReleaseVerdict CheckRelease(const std::optional<release::P256PublicKey>& key, const release::Release& release,
                            std::string_view signature, std::int64_t now,
                            std::optional<std::uint64_t> highestInstalledSerial) {
  if (!key) {
    return {
        L"this installer carries no release key (\"releasePublicKey\" of its settings resource is empty), so no "
        L"release can be checked",
        {}};
  }
  if (auto refusal = SignatureRefusal(*key, release, signature)) return {std::move(refusal), {}};
  // Only signed values from here on: the terms are those of the statement
  // that was just verified.
  const release::ReleaseTerms terms = *release::ParseTerms(release);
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
