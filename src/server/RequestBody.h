#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/Inflater.h"

namespace qor::server {

// A lookup's body as it arrives, plain or deflate-coded. Never keeps more
// than wire::kMaxBodyBytes once decoded; past the bound, or after a broken
// stream, it only counts what still arrives, so the request can be answered
// once it is read.
class RequestBody {
 public:
  enum class Outcome { kComplete, kTooLarge, kMalformed };

  explicit RequestBody(bool deflated);

  // The most bytes such a body can have on the wire: a larger Content-Length
  // is refused before anything is read.
  static size_t MaxWireBytes(bool deflated);

  void Take(std::string_view piece);
  // Called once the whole body is in.
  Outcome Finish();
  // The decoded body, once Finish said it is complete.
  std::string& Text();

 private:
  size_t wireBytes_ = 0;
  bool deflated_;
  std::string plain_;
  std::optional<wire::Inflater> inflater_;
};

}  // namespace qor::server
