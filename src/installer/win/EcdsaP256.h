#pragma once

#include <string_view>

#include "core/ReleaseSignature.h"

namespace qor::win {

// True when the signature is the key's ECDSA P-256 signature of the
// message's SHA-256, verified by CNG; false when it is not (another message,
// another key). Raises Error with the NTSTATUS when CNG itself fails or
// refuses the key (a point that is not on the curve).
bool VerifyP256Signature(const release::P256PublicKey& key, std::string_view message,
                         const release::P256Signature& signature);

}  // namespace qor::win
