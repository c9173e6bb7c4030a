#pragma once

#include <cstdint>

namespace qor {

// The download percentage of a work event: Ceil((count / total) * 100) in
// 80-bit extended arithmetic, the quotient rounded before the product, so a
// product that should be whole can land just above it and count one more
// (3 of 10 gives 31). Integer arithmetic gives other values there, and the
// receiver's label shows exactly these. total must not be 0.
int DownloadPercent(std::int64_t count, std::int64_t total);

}  // namespace qor
