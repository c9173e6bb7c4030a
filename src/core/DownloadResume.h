#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

// A Content-Range field of a 206 answer, "bytes FIRST-LAST/COMPLETE".
struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;       // inclusive
  std::int64_t complete = -1;  // -1 for "*", a length the server does not know
};

// Strict: the unit "bytes", one blank, decimal digits only, FIRST <= LAST,
// LAST < COMPLETE when COMPLETE is given. The unsatisfied form "bytes */N"
// and anything else give nothing.
std::optional<ContentRange> ParseContentRange(std::string_view field);

// The validator a resume names in If-Range: the ETag when it is a strong
// one (a weak one may not be used there, a server would never match it),
// else the Last-Modified date; empty when the answer gave neither.
std::string IfRangeValidator(std::string_view etag, std::string_view lastModified);

// What becomes of the answer to a try.
enum class ResumeAnswer {
  kContinue,   // a 206 with exactly the rest: the file continues
  kStartOver,  // a 200: the whole package again, the file from byte 0
  kRefuse,     // anything else: the download has failed
};

// One more request of a download that broke off.
struct ResumeTry {
  int number = 0;            // 1 to kMaxResumeTries
  std::uint32_t waitMs = 0;  // before the request goes out
  std::int64_t offset = 0;   // the file continues here; 0 asks for the whole
  std::string headers;       // "Range: ...\r\nIf-Range: ...\r\n", empty for the whole
};

inline constexpr int kMaxResumeTries = 3;

// The resume decisions of one download run, apart from any transfer. A run
// tries again only after bytes of the package have arrived: a failure where
// nothing began (no connection, an error status on the first request) is
// the download's end as it always was. The tries are counted per run; a
// start-over uses one like a resume does.
class ResumePlan {
 public:
  // A 200 answer whose body the file now holds from byte 0: its validators
  // name the package in the tries that follow.
  void WholeAnswer(std::string_view etag, std::string_view lastModified);
  // A transfer broke off with `held` bytes of the package in the file. The
  // next try (waits of 1, 2 and 4 seconds), or nothing when nothing has
  // arrived yet in this run or no try is left. Without a validator the try
  // asks for the whole package: a range could splice two different files.
  std::optional<ResumeTry> NextTry(std::int64_t held);
  // The answer to the current try, for a package of `size` bytes:
  // `announced` is its Content-Length (-1 when none), `contentRange` its
  // Content-Range field (empty when none).
  ResumeAnswer Judge(int status, std::string_view contentRange, std::int64_t announced, std::int64_t size) const;

 private:
  std::string validator_;
  int tries_ = 0;
  bool arrived_ = false;
  std::int64_t offset_ = 0;
};

}  // namespace qor
