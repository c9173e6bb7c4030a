#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ReleaseSignature.h"
#include "core/ReleaseTerms.h"

namespace qor::installer {

// The two public keys an installer checks releases with (its settings
// resource): the offline release key says what a release is, the online
// timestamp key only that a release the release key signed is still current.
struct ReleaseKeys {
  std::optional<release::P256PublicKey> release;
  std::optional<release::P256PublicKey> timestamp;
};

// What the settings server answered for the current release, as stored.
struct ServedRelease {
  release::Release release;
  std::string signature;  // "PsVersionSignature": base64 DER, the release key's
  std::string expires;    // "PsVersionExpires": UTC, YYYY-MM-DDTHH:MM:SSZ
  std::string timestamp;  // "PsVersionTimestamp": base64 DER, the timestamp key's
};

// Why the signature is not the release key's signature of the release's
// statement, or nullopt when it is. A signature of an older statement format
// is named as such. A check that cannot run (CNG failing) refuses too, with
// the error's text.
std::optional<std::wstring> SignatureRefusal(const release::P256PublicKey& key, const ServedRelease& served);

// Why the timestamp is not the timestamp key's signature that the release
// statement `statement` is current until the served expiry, or nullopt when
// it is: a timestamp of any other statement (an older release, another
// package) or of another expiry is refused.
std::optional<std::wstring> TimestampRefusal(const release::P256PublicKey& key, std::string_view statement,
                                             const ServedRelease& served);

// The release check's answer: why nothing may be downloaded, or the signed
// terms the download and the installation go by.
struct ReleaseVerdict {
  std::optional<std::wstring> refusal;
  release::ReleaseTerms terms;  // only when there is no refusal
};

// Everything decided before a download: an installer without both keys
// downloads nothing (it could check nothing), the release signature must be
// the release key's, the timestamp the timestamp key's over exactly that
// statement, and the terms must hold on this machine now (seconds since
// 1970, UTC): the timestamp not expired, the serial not below the highest
// this machine installed.
ReleaseVerdict CheckRelease(const ReleaseKeys& keys, const ServedRelease& served, std::int64_t now,
                            std::optional<std::uint64_t> highestInstalledSerial);

// This machine's clock: seconds since 1970, UTC.
std::int64_t UtcNow();

}  // namespace qor::installer
