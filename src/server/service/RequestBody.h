#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/Inflater.h"
#include "server/service/LargeBodySlots.h"

namespace qor::server {

// A lookup's body as it arrives, plain or deflate-coded. Never keeps more
// than wire::kMaxBodyBytes once decoded, and more than
// LargeBodySlots::kSmallBytes only with a slot; past a bound, without a
// slot, or after a broken stream, it only counts what still arrives, so the
// request can be answered once it is read.
class RequestBody {
 public:
  enum class Outcome { kComplete, kTooLarge, kMalformed, kNoSlot };

  RequestBody(bool deflated, LargeBodySlots& slots);
  ~RequestBody();
  RequestBody(const RequestBody&) = delete;
  RequestBody& operator=(const RequestBody&) = delete;

  // The most bytes such a body can have on the wire: a larger Content-Length
  // is refused before anything is read.
  static size_t MaxWireBytes(bool deflated);

  void Take(std::string_view piece);
  // Called once the whole body is in.
  Outcome Finish();
  // The decoded body, once Finish said it is complete.
  std::string& Text();

 private:
  // Drops what was kept: the answer no longer depends on it.
  void Discard();

  LargeBodySlots& slots_;
  bool hasSlot_ = false;
  bool noSlot_ = false;
  size_t wireBytes_ = 0;
  bool deflated_;
  std::string plain_;
  std::optional<wire::Inflater> inflater_;
};

}  // namespace qor::server
