#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qor::release {

// The published options as stored (UTF-8), the ones a release signature
// binds together.
struct Release {
  std::string version;  // "PsVersion"
  std::string url;      // "PsVersionNewURL"
  std::string must;     // "PsVersionMust"
  std::string sha256;   // "PsVersionSHA256"
  std::string size;     // "PsVersionSize": the package's length in bytes, decimal
  std::string serial;   // "PsVersionSerial": decimal, 1 or more, one more at each publication
  std::string expires;  // "PsVersionExpires": UTC, YYYY-MM-DDTHH:MM:SSZ
};

// The format a statement's header names: older ones are refused.
constexpr int kStatementFormat = 2;

// The exact bytes the publisher signs (format 2): a header line, then one
// "Name=value" line per option in a fixed order, each ended by a line feed.
// Nullopt, and *error (when given) naming the option, for a value that has
// no statement: one holding a line feed, carriage return or NUL (it could
// make two releases read the same), an empty PsVersionSHA256, or a size,
// serial or expiry not written as above.
std::optional<std::string> Statement(const Release& release, std::string* error = nullptr);

// The statement of format 1, which bound only the first four options; used
// to say that a signature is of that format. Nullopt where Statement(1)
// had none.
std::optional<std::string> StatementFormat1(const Release& release);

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
// The strict DER encoding of r and s: what ParseSignatureDer takes back.
std::string SignatureDer(const P256Signature& signature);

}  // namespace qor::release
