// The release terms' parsers on any bytes: a decimal, a UTC time and the
// refusal made of them. None may crash; what is taken is written back as the
// very text it came from, and a time written is read back as that time.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/ReleaseTerms.h"

namespace release = qor::release;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const auto number = release::ParseDecimal(bytes);
  if (number && std::to_string(*number) != bytes) std::abort();
  const auto time = release::ParseUtcTime(bytes);
  if (time && release::FormatUtcTime(*time) != bytes) std::abort();

  // Eight bytes as a time between 1970 and 9999: it reads back as itself.
  if (size >= 8) {
    std::uint64_t raw = 0;
    std::memcpy(&raw, data, sizeof(raw));
    constexpr std::int64_t kLast = 253402300799;  // 9999-12-31T23:59:59Z
    const auto seconds = static_cast<std::int64_t>(raw % (kLast + 1));
    if (release::ParseUtcTime(release::FormatUtcTime(seconds)) != seconds) std::abort();
    const release::ReleaseTerms terms{1, number.value_or(0), time.value_or(0)};
    const auto refusal = release::TermsRefusal(terms, seconds, number);
    if (refusal && refusal->empty()) std::abort();
  }
  return 0;
}
