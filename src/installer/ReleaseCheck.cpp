#include "installer/ReleaseCheck.h"

#include "core/Base64.h"
#include "installer/win/EcdsaP256.h"
#include "installer/win/Error.h"
#include "installer/win/Strings.h"

namespace qor::installer {

std::optional<std::wstring> ReleaseRefusal(const release::P256PublicKey& key, const release::Release& release,
                                           std::string_view signature) {
  if (signature.empty()) return L"the release has no PsVersionSignature";
  std::string error;
  const auto statement = release::Statement(release, &error);
  if (!statement) return win::Utf8ToWide(error);
  const auto der = Base64Decode(signature);
  const auto parsed = der ? release::ParseSignatureDer(*der) : std::nullopt;
  if (!parsed) return L"PsVersionSignature is not a base64 DER ECDSA signature";
  try {
    if (!win::VerifyP256Signature(key, *statement, *parsed)) {
      return L"PsVersionSignature does not sign these PsVersion, PsVersionNewURL, PsVersionMust and "
             L"PsVersionSHA256 with the release key";
    }
  } catch (const win::Error& e) {
    return e.Message();
  }
  return std::nullopt;
}

}  // namespace qor::installer
