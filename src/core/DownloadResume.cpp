#include "core/DownloadResume.h"

#include <charconv>

namespace qor {
namespace {

// Decimal digits up to the end of the text, nothing else; no sign, no blank.
std::optional<std::int64_t> Digits(std::string_view text) {
  std::int64_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A field value that can go back into a request as it is: printable, so no
// answer can add header lines to the next request.
bool Printable(std::string_view value) {
  for (const char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
  }
  return true;
}

}  // namespace

std::optional<ContentRange> ParseContentRange(std::string_view field) {
  constexpr std::string_view kUnit = "bytes ";
  if (field.substr(0, kUnit.size()) != kUnit) return std::nullopt;
  field.remove_prefix(kUnit.size());
  const auto dash = field.find('-');
  const auto slash = field.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  const auto first = Digits(field.substr(0, dash));
  const auto last = Digits(field.substr(dash + 1, slash - dash - 1));
  const std::string_view completeText = field.substr(slash + 1);
  const auto complete = completeText == "*" ? std::optional<std::int64_t>(-1) : Digits(completeText);
  if (!first || !last || !complete || *last < *first) return std::nullopt;
  if (*complete >= 0 && *last >= *complete) return std::nullopt;
  return ContentRange{*first, *last, *complete};
}

std::string IfRangeValidator(std::string_view etag, std::string_view lastModified) {
  // A strong tag is quoted; "W/" marks a weak one.
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"' && Printable(etag)) return std::string(etag);
  return Printable(lastModified) ? std::string(lastModified) : std::string();
}

void ResumePlan::WholeAnswer(std::string_view etag, std::string_view lastModified) {
  validator_ = IfRangeValidator(etag, lastModified);
}

std::optional<ResumeTry> ResumePlan::NextTry(std::int64_t held) {
  if (held > 0) arrived_ = true;
  if (!arrived_ || tries_ == kMaxResumeTries) return std::nullopt;
  ++tries_;
  offset_ = validator_.empty() ? 0 : held;
  ResumeTry next{tries_, 1000u << (tries_ - 1), offset_, {}};
  if (offset_ > 0) next.headers = "Range: bytes=" + std::to_string(offset_) + "-\r\nIf-Range: " + validator_ + "\r\n";
  return next;
}

ResumeAnswer ResumePlan::Judge(int status, std::string_view contentRange, std::int64_t announced,
                               std::int64_t size) const {
  if (status == 200) return announced < 0 || announced == size ? ResumeAnswer::kStartOver : ResumeAnswer::kRefuse;
  // A part is only what was asked for: from the offset to the package's
  // last byte, of a package of the size expected.
  if (status != 206 || offset_ == 0) return ResumeAnswer::kRefuse;
  const auto range = ParseContentRange(contentRange);
  if (!range || range->first != offset_ || range->last != size - 1) return ResumeAnswer::kRefuse;
  if (range->complete >= 0 && range->complete != size) return ResumeAnswer::kRefuse;
  if (announced >= 0 && announced != size - offset_) return ResumeAnswer::kRefuse;
  return ResumeAnswer::kContinue;
}

}  // namespace qor
