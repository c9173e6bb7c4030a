#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qor::release {

// The published options as stored (UTF-8) that the release key's signature
// ("PsVersionSignature") binds together: what a release is.
struct Release {
  std::string version;  // "PsVersion"
  std::string url;      // "PsVersionNewURL"
  std::string must;     // "PsVersionMust"
  std::string sha256;   // "PsVersionSHA256"
  std::string size;     // "PsVersionSize": the package's length in bytes, decimal
  std::string serial;   // "PsVersionSerial": decimal, 1 or more, one more at each publication

  friend bool operator==(const Release&, const Release&) = default;
};

// The format a statement's header names: older ones are refused.
constexpr int kStatementFormat = 3;

// The exact bytes the offline release key signs (format 3): a header line,
// then one "Name=value" line per option in a fixed order, each ended by a
// line feed. Nullopt, and *error (when given) naming the option, for a value
// that has no statement: one holding a line feed, carriage return or NUL (it
// could make two releases read the same), an empty PsVersionSHA256, or a
// size or serial not written as above.
std::optional<std::string> Statement(const Release& release, std::string* error = nullptr);

// Why a release has no statement, or an expiry is not written as it must be:
// the option at fault and its value as served.
struct StatementFault {
  enum class Kind { kLineBreak, kNoDigest, kNotBytes, kNotSerial, kNotUtcTime };
  Kind kind;
  std::string option;
  std::string value;
};
// The first fault Statement refuses the release for, or nullopt.
std::optional<StatementFault> StatementFaultOf(const Release& release);
// The fault of an expiry that is not a UTC time YYYY-MM-DDTHH:MM:SSZ, or nullopt.
std::optional<StatementFault> ExpiryFaultOf(std::string_view expires);
// A fault as the operator's commands report it (English), and as the
// installer tells the merchant (Chinese).
std::string OperatorText(const StatementFault& fault);
std::string MerchantText(const StatementFault& fault);

// The statements of the older formats, used only to say that a signature is
// of one of them: format 1 bound the first four options, format 2 all six
// and the expiry (`expires`, "PsVersionExpires") under the release key.
// Nullopt for another format or where that format had no statement.
std::optional<std::string> OlderStatement(int format, const Release& release, std::string_view expires);

// The exact bytes the online timestamp key signs ("PsVersionTimestamp"): that
// the release statement whose SHA-256 is statementSha256 (64 lower-case hex
// digits) is current until `expires` ("PsVersionExpires": UTC,
// YYYY-MM-DDTHH:MM:SSZ). Nullopt, and *error (when given), for a digest or an
// expiry not written so.
std::optional<std::string> TimestampStatement(std::string_view statementSha256, std::string_view expires,
                                              std::string* error = nullptr);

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
