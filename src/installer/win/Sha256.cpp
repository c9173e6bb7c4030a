/*
 * Computes a SHA-256 digest with Windows CNG: the constructor opens the algorithm provider and a
 * hash object, Update feeds data in any number of calls, and Finish or FinishHex closes the hash
 * once.
 */
#include "installer/win/Sha256.h"

#include <algorithm>

#include "core/HexDigest.h"
#include "installer/win/Error.h"

namespace qor::win {
Sha256::Sha256() {
  ThrowIfNtFailed(::BCryptOpenAlgorithmProvider(algorithm_.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0),
                  L"无法打开 SHA-256 算法");
  // No object buffer of our own: CNG allocates it (Windows 7 and later).
  ThrowIfNtFailed(::BCryptCreateHash(algorithm_.get(), hash_.put(), nullptr, 0, nullptr, 0, 0),
                  L"无法创建 SHA-256 散列");
}

void Sha256::Update(const void* data, std::size_t size) {
  auto bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  while (size > 0) {
    // BCryptHashData takes a ULONG length, so data is fed in pieces of at most 1 GiB: 3 GiB takes
    // three calls.
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
    ThrowIfNtFailed(::BCryptHashData(hash_.get(), bytes, piece, 0), L"无法计算 SHA-256");
    bytes += piece;
    size -= piece;
  }
}

Sha256::Digest Sha256::Finish() {
  Digest digest;
  ThrowIfNtFailed(::BCryptFinishHash(hash_.get(), digest.data(), static_cast<ULONG>(digest.size()), 0),
                  L"无法计算 SHA-256");
  return digest;
}

std::wstring Sha256::FinishHex() {
  const Digest digest = Finish();
  const std::string hex = HexOf(digest.data(), digest.size());
  // Each hex digit is ASCII, so widening char by char is exact.
  return std::wstring(hex.begin(), hex.end());
}

}  // namespace qor::win
