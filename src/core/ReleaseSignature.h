#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qor::release {

// The four published options as stored (UTF-8), the ones a release signature
// binds together.
struct Release {
  std::string version;  // "PsVersion"
  std::string url;      // "PsVersionNewURL"
  std::string must;     // "PsVersionMust"
  std::string sha256;   // "PsVersionSHA256"
};

// The exact bytes the publisher signs: a header line, then one
// "Name=value" line per option in a fixed order, each ended by a line feed.
// A value holding a line feed, carriage return or NUL could make two
// releases read the same, so it has no statement: nullopt, and *error (when
// given) names the option.
std::optional<std::string> Statement(const Release& release, std::string* error = nullptr);

// An ECDSA P-256 public point, X then Y (32 bytes each, big endian).
using P256PublicKey = std::array<unsigned char, 64>;
// An ECDSA P-256 signature, r then s (32 bytes each, big endian).
using P256Signature = std::array<unsigned char, 64>;

// The point of a PEM "PUBLIC KEY" (SubjectPublicKeyInfo) for an
// uncompressed P-256 key; nullopt for anything else (another curve or
// algorithm, a compressed point, damaged base64, text around the block).
std::optional<P256PublicKey> ParsePublicKeyPem(std::string_view pem);

// r and s of a DER ECDSA-Sig-Value (SEQUENCE of two INTEGERs), as OpenSSL
// writes it; nullopt unless the encoding is strict DER with both numbers
// positive and below 2^256.
std::optional<P256Signature> ParseSignatureDer(std::string_view der);

}  // namespace qor::release
