// The resume's parsers on any bytes: the Content-Range reader, the If-Range
// validator and the judgement of an answer. None may crash; a range taken is
// well ordered, a validator is one of the two fields unchanged and printable,
// and the headers of a try are exactly two lines, so no answer can add a
// header line to the next request.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/DownloadResume.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (const auto range = qor::ParseContentRange(bytes)) {
    if (range->first < 0 || range->last < range->first) std::abort();
    if (range->complete != -1 && range->last >= range->complete) std::abort();
  }

  // ETag and Last-Modified separated by the first 0x00.
  const auto cut = std::min(bytes.find('\0'), bytes.size());
  const std::string_view etag = bytes.substr(0, cut), lastModified = bytes.substr(std::min(cut + 1, bytes.size()));
  const std::string validator = qor::IfRangeValidator(etag, lastModified);
  if (!validator.empty() && validator != etag && validator != lastModified) std::abort();
  if (std::any_of(validator.begin(), validator.end(), [](char c) { return c < 0x20 || c == 0x7f; })) std::abort();

  qor::ResumePlan plan;
  plan.WholeAnswer(etag, lastModified);
  const std::int64_t held = static_cast<std::int64_t>(size) + 1;
  const auto next = plan.NextTry(held);
  if (!next || next->number != 1) std::abort();
  if (!next->headers.empty() && std::count(next->headers.begin(), next->headers.end(), '\n') != 2) std::abort();
  // The fields as an answer would bring them, against a package a little
  // larger than what is held.
  const std::int64_t packageSize = held + (size > 0 ? data[0] : 0) * std::int64_t{97};
  const auto range = qor::ParseContentRange(lastModified);
  const auto answer = plan.Judge(206, lastModified, range ? range->last - range->first + 1 : -1, packageSize);
  if (answer == qor::ResumeAnswer::kContinue && (!range || range->first != next->offset || next->offset == 0)) {
    std::abort();
  }
  return 0;
}
