#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qor::server {

// The header fields that say where a request's body ends, every occurrence
// in the order received (values as the HTTP library hands them over, blanks
// around them removed).
struct BodyFraming {
  std::vector<std::string_view> contentLength;
  std::vector<std::string_view> transferEncoding;
};

// Why the body's end could be read more than one way, or empty when there is
// one reading only. A proxy in front that picks another reading than this
// server would pass the rest of the body on as a request of its own, so each
// of these is refused rather than resolved: both fields at once, more than
// one Content-Length or one that is not a plain number (a list, a sign),
// more than one Transfer-Encoding or one other than exactly "chunked".
std::string FramingFault(const BodyFraming& framing);

}  // namespace qor::server
