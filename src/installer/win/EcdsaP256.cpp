/*
 * Checks an ECDSA P-256 signature with CNG. The message is hashed with SHA-256, the raw public key
 * is wrapped behind a public-key blob header and imported, and the digest is verified against that
 * key. A rejected signature is answered with false; every other CNG failure is thrown through
 * ThrowIfNtFailed.
 */
#include "installer/win/EcdsaP256.h"

#include <algorithm>
#include <vector>

#include "installer/win/Error.h"
#include "installer/win/Sha256.h"

namespace qor::win {
namespace {

constexpr NTSTATUS kInvalidSignature = static_cast<NTSTATUS>(0xC000A000L);  // STATUS_INVALID_SIGNATURE

}  // namespace

bool VerifyP256Signature(const release::P256PublicKey& key, std::string_view message,
                         const release::P256Signature& signature) {
  Sha256 hash;
  hash.Update(message.data(), message.size());
  Sha256::Digest digest = hash.Finish();

  unique_bcrypt_algorithm algorithm;
  ThrowIfNtFailed(::BCryptOpenAlgorithmProvider(algorithm.put(), BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0),
                  L"无法打开 ECDSA P-256 算法");
  // BCRYPT_ECCPUBLIC_BLOB: the header, then X and Y.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + key.size());
  // The header's second field is the length of one coordinate, 32 bytes for P-256, so the blob is
  // the header followed by X and then Y.
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::copy_n(reinterpret_cast<const UCHAR*>(&header), sizeof(header), blob.begin());
  std::copy(key.begin(), key.end(), blob.begin() + sizeof(header));
  unique_bcrypt_key imported;
  ThrowIfNtFailed(::BCryptImportKeyPair(algorithm.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, imported.put(), blob.data(),
                                        static_cast<ULONG>(blob.size()), 0),
                  L"无法导入公钥");

  // The signature is copied because BCryptVerifySignature takes a non-const buffer.
  release::P256Signature raw = signature;
  const NTSTATUS verified =
      ::BCryptVerifySignature(imported.get(), nullptr, digest.data(), static_cast<ULONG>(digest.size()), raw.data(),
                              static_cast<ULONG>(raw.size()), 0);
  if (verified == kInvalidSignature) return false;
  ThrowIfNtFailed(verified, L"无法校验签名");
  return true;
}

}  // namespace qor::win
