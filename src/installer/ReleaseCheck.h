#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/ReleaseSignature.h"

namespace qor::installer {

// Why the release must not be downloaded, or nullopt when the signature
// (base64 DER, "PsVersionSignature") is the key's signature of the release's
// statement. A check that cannot run (CNG failing) refuses too, with the
// error's text.
std::optional<std::wstring> ReleaseRefusal(const release::P256PublicKey& key, const release::Release& release,
                                           std::string_view signature);

}  // namespace qor::installer
