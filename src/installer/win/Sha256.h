#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "installer/win/QorWindows.h"
#include "installer/win/UniqueAny.h"

#include <bcrypt.h>

namespace qor::win {

namespace detail {
inline void CloseAlgorithmIgnoringResult(BCRYPT_ALG_HANDLE h) { ::BCryptCloseAlgorithmProvider(h, 0); }
inline void DestroyHashIgnoringResult(BCRYPT_HASH_HANDLE h) { ::BCryptDestroyHash(h); }
inline void DestroyKeyIgnoringResult(BCRYPT_KEY_HANDLE h) { ::BCryptDestroyKey(h); }
}  // namespace detail

using unique_bcrypt_algorithm = unique_any<BCRYPT_ALG_HANDLE, detail::CloseAlgorithmIgnoringResult>;
using unique_bcrypt_hash = unique_any<BCRYPT_HASH_HANDLE, detail::DestroyHashIgnoringResult>;
using unique_bcrypt_key = unique_any<BCRYPT_KEY_HANDLE, detail::DestroyKeyIgnoringResult>;

// SHA-256 over CNG, fed piece by piece. Failures throw Error with the NTSTATUS.
class Sha256 {
 public:
  Sha256();
  void Update(const void* data, std::size_t size);
  using Digest = std::array<UCHAR, 32>;
  // The digest; the object is spent afterwards.
  Digest Finish();
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::wstring FinishHex();

 private:
  unique_bcrypt_algorithm algorithm_;
  unique_bcrypt_hash hash_;
};

}  // namespace qor::win
