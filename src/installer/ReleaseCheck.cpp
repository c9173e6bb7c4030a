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
  if (served.signature.empty()) return L"发布没有签名 PsVersionSignature";
  const auto parsed = ParsedSignature(served.signature);
  if (!parsed) return L"PsVersionSignature 不是 base64 编码的 DER ECDSA 签名";
  try {
    const auto statement = release::Statement(served.release);
    if (statement && win::VerifyP256Signature(key, *statement, *parsed)) return std::nullopt;
    // A release signed in an older format is refused, and named: format 1
    // could be replayed for ever, format 2 put the expiry under the key that
    // has to stay offline.
    for (const int format : {1, 2}) {
      const auto older = release::OlderStatement(format, served.release, served.expires);
      if (older && win::VerifyP256Signature(key, *older, *parsed)) {
        return L"PsVersionSignature 签署的是第 " + std::to_wstring(format) + L" 版格式的发布声明，本安装程序只接受第 " +
               std::to_wstring(release::kStatementFormat) + L" 版：请重新发布";
      }
    }
    if (!statement) return win::Utf8ToWide(release::MerchantText(*release::StatementFaultOf(served.release)));
    return L"PsVersionSignature 不是发布密钥对这些 PsVersion、PsVersionNewURL、PsVersionMust、PsVersionSHA256、"
           L"PsVersionSize 和 PsVersionSerial 的签名";
  } catch (const win::Error& e) {
    return e.Message();
  }
}

std::optional<std::wstring> TimestampRefusal(const release::P256PublicKey& key, std::string_view statement,
                                             const ServedRelease& served) {
  if (served.timestamp.empty()) return L"发布没有时间戳 PsVersionTimestamp";
  const auto parsed = ParsedSignature(served.timestamp);
  if (!parsed) return L"PsVersionTimestamp 不是 base64 编码的 DER ECDSA 签名";
  try {
    win::Sha256 hash;
    hash.Update(statement.data(), statement.size());
    // The digest is this installer's own: only the served expiry can be wrong.
    if (const auto fault = release::ExpiryFaultOf(served.expires))
      return win::Utf8ToWide(release::MerchantText(*fault));
    const auto countersigned = release::TimestampStatement(win::WideToUtf8(hash.FinishHex()), served.expires);
    if (countersigned && win::VerifyP256Signature(key, *countersigned, *parsed)) return std::nullopt;
    return L"PsVersionTimestamp 不是时间戳密钥对这份发布声明和 PsVersionExpires 的副署";
  } catch (const win::Error& e) {
    return e.Message();
  }
}

ReleaseVerdict CheckRelease(const ReleaseKeys& keys, const ServedRelease& served, std::int64_t now,
                            std::optional<std::uint64_t> highestInstalledSerial) {
  if (!keys.release) {
    return {L"本安装程序没有发布密钥（设置资源中的 \"releasePublicKey\" 为空），无法校验任何发布", {}};
  }
  if (!keys.timestamp) {
    return {L"本安装程序没有时间戳密钥（设置资源中的 \"timestampPublicKey\" 为空），无法校验任何发布", {}};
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
