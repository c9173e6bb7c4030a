/*
 * Checks the body-framing fields in a fixed order and returns the first fault found. A request
 * with two Content-Length fields and a Transfer-Encoding is therefore reported as having both
 * fields.
 */
#include "server/http/FramingCheck.h"

#include <algorithm>

namespace qor::server {

std::string FramingFault(const BodyFraming& framing) {
  if (!framing.contentLength.empty() && !framing.transferEncoding.empty()) {
    return "both Content-Length and Transfer-Encoding";
  }
  if (framing.contentLength.size() > 1) return "more than one Content-Length";
  if (framing.transferEncoding.size() > 1) return "more than one Transfer-Encoding";
  if (!framing.contentLength.empty()) {
    const std::string_view length = framing.contentLength.front();
    // Only digits pass: "+5", "5, 5" and an empty value are all refused.
    if (length.empty() || !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return "a Content-Length that is not one number";
    }
  }
  if (!framing.transferEncoding.empty() && framing.transferEncoding.front() != "chunked") {
    return "a Transfer-Encoding other than chunked";
  }
  return {};
}

}  // namespace qor::server
