// The framing check on any header fields: lines "L value" (Content-Length)
// and "T value" (Transfer-Encoding). It never crashes, and what it lets
// through has one reading only: a single plain number, or a single
// "chunked", or neither.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/http/FramingCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qor::server::BodyFraming framing;
  while (!bytes.empty()) {
    const auto end = std::min(bytes.find('\n'), bytes.size());
    const std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
    if (line.empty()) continue;
    (line[0] == 'L' ? framing.contentLength : framing.transferEncoding).push_back(line.substr(1));
  }
  if (!qor::server::FramingFault(framing).empty()) return 0;
  if (framing.contentLength.size() + framing.transferEncoding.size() > 1) std::abort();
  for (const auto length : framing.contentLength) {
    if (length.empty() || length.find_first_not_of("0123456789") != std::string_view::npos) std::abort();
  }
  for (const auto coding : framing.transferEncoding) {
    if (coding != "chunked") std::abort();
  }
  return 0;
}
