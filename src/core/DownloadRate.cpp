#include "core/DownloadRate.h"

namespace qor {

void DownloadRate::Begin(std::int64_t nowMs) {
  windowStartMs_ = nowMs;
  windowBytes_ = 0;
}

bool DownloadRate::Arrived(std::int64_t bytes, std::int64_t nowMs) {
  // The bytes that close a window count for it: they arrived within the
  // wait that the window measures.
  windowBytes_ += bytes;
  if (nowMs - windowStartMs_ < floor_.windowMs) return true;
  if (windowBytes_ < floor_.minBytes) return false;
  Begin(nowMs);
  return true;
}

}  // namespace qor
