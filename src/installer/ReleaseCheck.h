#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ReleaseSignature.h"
#include "core/ReleaseTerms.h"

namespace qor::installer {

// Why the signature (base64 DER, "PsVersionSignature") is not the key's
// signature of the release's statement, or nullopt when it is. A signature
// of the statement's older format is named as such. A check that cannot run
// (CNG failing) refuses too, with the error's text.
std::optional<std::wstring> SignatureRefusal(const release::P256PublicKey& key, const release::Release& release,
                                             std::string_view signature);

// The release check's answer: why nothing may be downloaded, or the signed
// terms the download and the installation go by.
struct ReleaseVerdict {
  std::optional<std::wstring> refusal;
  release::ReleaseTerms terms;  // only when there is no refusal
};

// Everything decided before a download: an installer without a release key
// downloads nothing (it could check nothing), the signature must be the
// key's, and the signed terms must hold on this machine now (seconds since
// 1970, UTC) given the highest serial it installed.
ReleaseVerdict CheckRelease(const std::optional<release::P256PublicKey>& key, const release::Release& release,
                            std::string_view signature, std::int64_t now,
                            std::optional<std::uint64_t> highestInstalledSerial);

// This machine's clock: seconds since 1970, UTC.
std::int64_t UtcNow();

}  // namespace qor::installer
