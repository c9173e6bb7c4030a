#include "core/DownloadProgress.h"

#include <cmath>
#include <limits>

namespace qor {

// Both targets (i686 and x86_64 g++, and the mingw cross compiler) give the
// x87 80-bit type here; a 64-bit long double would change the values.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the x87 80-bit extended type");

namespace {

// Windows starts every thread with the x87 precision control at 53 bits, so
// long double division would round like double on the download thread. The
// values are defined for the full 64-bit mantissa: set it for the duration.
class ExtendedPrecision {
 public:
  ExtendedPrecision() {
    asm volatile("fnstcw %0" : "=m"(saved_) : : "memory");
    const unsigned short extended = saved_ | 0x0300;
    asm volatile("fldcw %0" : : "m"(extended) : "memory");
  }
  ~ExtendedPrecision() { asm volatile("fldcw %0" : : "m"(saved_) : "memory"); }
  ExtendedPrecision(const ExtendedPrecision&) = delete;
  ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;

 private:
  unsigned short saved_ = 0;
};

}  // namespace

int DownloadPercent(std::int64_t count, std::int64_t total) {
  const ExtendedPrecision precision;
  // Each step goes through memory, so the arithmetic stays between the two
  // control-word changes and the quotient is rounded before the product.
  volatile long double done = static_cast<long double>(count);
  volatile long double whole = static_cast<long double>(total);
  volatile long double quotient = done / whole;
  volatile long double product = quotient * 100.0L;
  return static_cast<int>(std::ceil(static_cast<long double>(product)));
}

}  // namespace qor
