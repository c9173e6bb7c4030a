/*
 * Builds the exact texts that the release key and the timestamp key sign, after checking each
 * release option. Also converts P-256 keys and signatures between their PEM or DER encodings and
 * fixed 64-byte arrays. StatementFaultOf decides whether a release has a statement at all.
 * Statement, OlderStatement and Lines render "Name=value" lines, and Lines refuses any value
 * holding a line break. Faults become English text for the operator or Chinese text for the
 * merchant, both read from one table indexed by the fault's kind. TakeInteger and DerInteger are
 * the two halves of the signature codec: parsing accepts only the encoding that SignatureDer
 * produces.
 */
#include "core/ReleaseSignature.h"

#include <algorithm>

#include "core/Base64.h"
#include "core/ReleaseTerms.h"

namespace qor::release {
namespace {

// Each kind and format of signed text starts with its own header line, so texts of different kinds
// or formats never have the same bytes.
constexpr std::string_view kStatementHeader = "QorInt release statement 3\n";
constexpr std::string_view kFormat1Header = "QorInt release statement 1\n";
constexpr std::string_view kFormat2Header = "QorInt release statement 2\n";
constexpr std::string_view kTimestampHeader = "QorInt timestamp 1\n";

using Line = std::pair<std::string_view, const std::string*>;

// The view is given an explicit length of 3 so that NUL is searched for too; a plain literal would
// end at it.
bool HoldsLineBreak(const std::string& value) {
  return value.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos;
}

// The header, then each line; nullopt for a value that could forge a line.
template <std::size_t N>
std::optional<std::string> Lines(std::string_view header, const Line (&lines)[N]) {
  std::string statement(header);
  for (const auto& [name, value] : lines) {
    // A value such as x followed by a line feed and "PsVersionMust=1" would add a line of its own,
    // so one such value makes the whole result nullopt instead of being skipped.
    if (HoldsLineBreak(*value)) return std::nullopt;
    statement.append(name).append("=").append(*value).append("\n");
  }
  return statement;
}

// Pairs each option's name with a pointer to the matching Release field, in printed order; the
// pointers are valid only while that Release lives, so each instance is used right where it is
// built.
struct StatementLines {
  explicit StatementLines(const Release& release)
      : lines{{"PsVersion", &release.version},  {"PsVersionNewURL", &release.url},
              {"PsVersionMust", &release.must}, {"PsVersionSHA256", &release.sha256},
              {"PsVersionSize", &release.size}, {"PsVersionSerial", &release.serial}} {}
  Line lines[6];
};

// 64 digits are the 32 bytes of a SHA-256; upper case is refused so a digest has exactly one
// accepted spelling in the timestamp text.
bool IsLowerHexDigest(std::string_view digest) {
  return digest.size() == 64 && std::all_of(digest.begin(), digest.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// SubjectPublicKeyInfo of an uncompressed P-256 point, up to the point's 64
// bytes: SEQUENCE { SEQUENCE { id-ecPublicKey, prime256v1 }, BIT STRING 04 ... }.
constexpr unsigned char kP256SpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                             0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                             0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
constexpr std::string_view kPemBegin = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kPemEnd = "-----END PUBLIC KEY-----";

unsigned char Byte(std::string_view bytes, size_t at) { return static_cast<unsigned char>(bytes[at]); }

// One DER INTEGER at the front of `rest`, as 32 big-endian bytes into
// `out`; consumes it.
bool TakeInteger(std::string_view& rest, unsigned char* out) {
  // The minimum is a tag, a length byte and one content byte; 0x02 is the INTEGER tag.
  if (rest.size() < 3 || Byte(rest, 0) != 0x02) return false;
  const size_t length = Byte(rest, 1);
  // Up to 33 bytes fits the short length form: 32 bytes of number plus one leading zero that keeps
  // the high bit from reading as a sign.
  if (length == 0 || length > 33 || rest.size() < 2 + length) return false;
  std::string_view value = rest.substr(2, length);
  if (Byte(value, 0) & 0x80) return false;  // negative
  // Strict DER allows a leading zero only before a byte with its high bit set: 02 02 00 80 is read
  // as 80, while 02 02 00 7F is refused because 02 01 7F says the same.
  if (Byte(value, 0) == 0 && length > 1) {
    if (!(Byte(value, 1) & 0x80)) return false;  // a zero byte that is not needed
    value.remove_prefix(1);
  }
  if (value.size() > 32) return false;
  // The number is right-aligned: for 02 01 05 the 32 output bytes are zero except the last, which
  // is 05.
  std::fill(out, out + 32, 0);
  std::copy(value.begin(), value.end(), out + 32 - value.size());
  // Only a valid INTEGER is consumed; on refusal `rest` is left as it was.
  rest.remove_prefix(2 + length);
  return true;
}

// The strict DER INTEGER of a 32-byte big-endian number.
std::string DerInteger(const unsigned char* number) {
  // Searching only the first 31 bytes leaves at least one byte, so an all-zero number still
  // encodes as the single content byte 00.
  const unsigned char* first = std::find_if(number, number + 31, [](unsigned char b) { return b != 0; });
  std::string value(first, number + 32);
  // A leading high bit would read as negative, so a zero byte goes in front: a number starting
  // with 0x80 becomes 33 content bytes after 02 21.
  if (static_cast<unsigned char>(value[0]) & 0x80) value.insert(value.begin(), '\0');
  return std::string{'\x02', static_cast<char>(value.size())} + value;
}

}  // namespace

std::optional<StatementFault> StatementFaultOf(const Release& release) {
  using Kind = StatementFault::Kind;
  // All six options are checked for line breaks before anything else, so a release with both a
  // line break and a bad size reports the line break.
  for (const auto& [name, value] : StatementLines(release).lines) {
    if (HoldsLineBreak(*value)) return StatementFault{Kind::kLineBreak, std::string(name), *value};
  }
  // Without a digest nothing downloaded could ever be checked.
  if (release.sha256.empty()) return StatementFault{Kind::kNoDigest, "PsVersionSHA256", ""};
  // ParseDecimal accepts "0", so a size of 0 passes here; only the serial is refused at zero.
  if (!ParseDecimal(release.size)) return StatementFault{Kind::kNotBytes, "PsVersionSize", release.size};
  const auto serial = ParseDecimal(release.serial);
  if (!serial || *serial == 0) return StatementFault{Kind::kNotSerial, "PsVersionSerial", release.serial};
  return std::nullopt;
}

std::optional<StatementFault> ExpiryFaultOf(std::string_view expires) {
  if (ParseUtcTime(expires)) return std::nullopt;
  return StatementFault{StatementFault::Kind::kNotUtcTime, "PsVersionExpires", std::string(expires)};
}

namespace {

// What each kind of fault says after the option's name, in the order of
// StatementFault::Kind: to the operator, to the merchant, and whether the
// value follows.
struct FaultWords {
  std::string_view operatorWords;
  std::string_view merchantWords;
  bool showsValue;
};
// Indexed by the integer value of StatementFault::Kind, so a new kind needs its row at the same
// position; the first two kinds never print their value.
constexpr FaultWords kFaultWords[] = {
    {" holds a line break or NUL", " 含有换行符或 NUL", false},
    {" is empty", " 为空", false},
    {" is not a number of bytes", " 不是字节数", true},
    {" is not a serial from 1", " 不是从 1 起的序号", true},
    {" is not a UTC time YYYY-MM-DDTHH:MM:SSZ", " 不是 YYYY-MM-DDTHH:MM:SSZ 格式的 UTC 时间", true},
};

std::string FaultText(const StatementFault& fault, std::string_view words, std::string_view colon) {
  std::string text = fault.option;
  text += words;
  // Example: a kNotBytes fault on PsVersionSize with value 12a gives: PsVersionSize is not a
  // number of bytes: "12a".
  if (kFaultWords[static_cast<int>(fault.kind)].showsValue) text.append(colon).append("\"" + fault.value + "\"");
  return text;
}

}  // namespace

std::string OperatorText(const StatementFault& fault) {
  return FaultText(fault, kFaultWords[static_cast<int>(fault.kind)].operatorWords, ": ");
}

std::string MerchantText(const StatementFault& fault) {
  // The merchant text uses the full-width colon that goes with the Chinese words.
  return FaultText(fault, kFaultWords[static_cast<int>(fault.kind)].merchantWords, "：");
}

std::optional<std::string> Statement(const Release& release, std::string* error) {
  if (const auto fault = StatementFaultOf(release)) {
    if (error) *error = OperatorText(*fault);
    return std::nullopt;
  }
  // StatementFaultOf has already refused every value with a line break, so Lines cannot return
  // nullopt here.
  return Lines(kStatementHeader, StatementLines(release).lines);
}

std::optional<std::string> OlderStatement(int format, const Release& release, std::string_view expires) {
  // Line holds a pointer to a std::string, so the expiry is copied into one that lives until the
  // text is built.
  const std::string expiry(expires);
  const StatementLines six(release);
  if (format == 1) {
    // Format 1 covered only PsVersion, PsVersionNewURL, PsVersionMust and PsVersionSHA256; nothing
    // here is checked beyond line breaks.
    const Line first4[] = {six.lines[0], six.lines[1], six.lines[2], six.lines[3]};
    return Lines(kFormat1Header, first4);
  }
  const Line lines[] = {six.lines[0],
                        six.lines[1],
                        six.lines[2],
                        six.lines[3],
                        six.lines[4],
                        six.lines[5],
                        {"PsVersionExpires", &expiry}};
  // Format 2 put the six options and the expiry into one text; any format other than 1 or 2 gives
  // nullopt.
  if (format == 2) return Lines(kFormat2Header, lines);
  return std::nullopt;
}

std::optional<std::string> TimestampStatement(std::string_view statementSha256, std::string_view expires,
                                              std::string* error) {
  // Holds the first reason to refuse: a badly written digest is reported before a bad expiry.
  std::optional<std::string> wrong;
  // The digest as the countersigner writes it: one spelling per statement.
  if (!IsLowerHexDigest(statementSha256)) {
    wrong = "the release statement's SHA-256 is not 64 lower-case hex digits: \"" + std::string(statementSha256) + "\"";
  } else if (const auto fault = ExpiryFaultOf(expires)) {
    wrong = OperatorText(*fault);
  }
  if (wrong) {
    if (error) *error = *wrong;
    return std::nullopt;
  }
  // Both values were checked above, so neither can hold a line break; each line ends with a line
  // feed.
  return std::string(kTimestampHeader)
      .append("PsReleaseStatementSHA256=")
      .append(statementSha256)
      .append("\nPsVersionExpires=")
      .append(expires)
      .append("\n");
}

std::optional<P256PublicKey> ParsePublicKeyPem(std::string_view pem) {
  while (!pem.empty() && (pem.back() == '\n' || pem.back() == '\r')) pem.remove_suffix(1);
  // Trailing line breaks were trimmed above, so the text must start with the BEGIN line and end
  // with the END line exactly. The size check keeps the two markers from overlapping in a text too
  // short for both.
  if (pem.substr(0, kPemBegin.size()) != kPemBegin || pem.size() < kPemBegin.size() + kPemEnd.size() ||
      pem.substr(pem.size() - kPemEnd.size()) != kPemEnd) {
    return std::nullopt;
  }
  // Only CR and LF are removed between the markers; any other character is left for Base64Decode
  // to accept or refuse.
  const std::string_view body = pem.substr(kPemBegin.size(), pem.size() - kPemBegin.size() - kPemEnd.size());
  std::string base64;
  for (const char c : body) {
    if (c != '\n' && c != '\r') base64 += c;
  }
  const auto der = Base64Decode(base64);
  // The DER must be exactly the prefix followed by 64 bytes. Anything of another length or with
  // other leading bytes is refused, including a compressed point, whose encoding is shorter.
  if (!der || der->size() != sizeof(kP256SpkiPrefix) + 64 ||
      !std::equal(std::begin(kP256SpkiPrefix), std::end(kP256SpkiPrefix), der->begin(),
                  [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); })) {
    return std::nullopt;
  }
  P256PublicKey key;
  // The key is the 64 bytes after the prefix, X then Y.
  std::copy(der->begin() + sizeof(kP256SpkiPrefix), der->end(), key.begin());
  return key;
}

std::optional<P256Signature> ParseSignatureDer(std::string_view der) {
  // Two INTEGERs of at most 35 bytes each: the length always fits the short form.
  if (der.size() < 2 || der.size() - 2 > 0x7f || Byte(der, 0) != 0x30 || Byte(der, 1) != der.size() - 2) {
    return std::nullopt;
  }
  // The outer length byte must equal exactly the bytes that follow, and the two INTEGERs must fill
  // them with nothing left over, so a signature has one accepted encoding.
  std::string_view rest = der.substr(2);
  P256Signature signature;
  // r fills the first 32 bytes and s the last 32.
  if (!TakeInteger(rest, signature.data()) || !TakeInteger(rest, signature.data() + 32) || !rest.empty()) {
    return std::nullopt;
  }
  return signature;
}

std::string SignatureDer(const P256Signature& signature) {
  const std::string body = DerInteger(signature.data()) + DerInteger(signature.data() + 32);
  // Each INTEGER takes at most 35 bytes, so the body is at most 70 and its length fits the one
  // short-form byte after the SEQUENCE tag 0x30.
  return std::string{'\x30', static_cast<char>(body.size())} + body;
}

}  // namespace qor::release
