/*
 * Collects a lookup body piece by piece: every piece's size is counted, the bytes go to the
 * inflater when the body is deflated or are appended as they are, and once the decoded text passes
 * kSmallBytes a slot must be taken. Past the wire bound or without a slot, what was kept is
 * dropped and later pieces are only counted; Finish then turns this into an Outcome.
 */
#include "server/service/RequestBody.h"

#include <zlib.h>

#include "core/SettingsWire.h"

namespace qor::server {

using State = wire::Inflater::State;

RequestBody::RequestBody(bool deflated, LargeBodySlots& slots) : slots_(slots), deflated_(deflated) {
  if (deflated) inflater_.emplace(wire::kMaxBodyBytes);
}

RequestBody::~RequestBody() {
  if (hasSlot_) slots_.Give();
}

size_t RequestBody::MaxWireBytes(bool deflated) {
  // Deflate can make data slightly larger (stored blocks); compressBound is
  // the most a body of the decoded bound can become.
  return deflated ? compressBound(wire::kMaxBodyBytes) : wire::kMaxBodyBytes;
}

void RequestBody::Take(std::string_view piece) {
  wireBytes_ += piece.size();
  // Pieces after a bound or a refused slot are still counted, so Finish reports what the whole
  // body was.
  if (noSlot_ || wireBytes_ > MaxWireBytes(deflated_)) return Discard();
  if (inflater_) {
    inflater_->Feed(piece);
  } else {
    plain_.append(piece);
  }
  // A slot is asked for at most once per body; the destructor gives back a slot only if one was
  // taken.
  if (Text().size() > LargeBodySlots::kSmallBytes && !hasSlot_) {
    hasSlot_ = slots_.TryTake();
    noSlot_ = !hasSlot_;
    if (noSlot_) Discard();
  }
}

void RequestBody::Discard() {
  std::string().swap(plain_);
  if (inflater_) std::string().swap(inflater_->Output());
}

RequestBody::Outcome RequestBody::Finish() {
  // The wire bound is checked first, so an oversized body reports kTooLarge even when it was also
  // refused a slot.
  if (wireBytes_ > MaxWireBytes(deflated_)) return Outcome::kTooLarge;
  if (noSlot_) return Outcome::kNoSlot;
  if (!inflater_) return Outcome::kComplete;
  switch (inflater_->Current()) {
    case State::kComplete:
      return Outcome::kComplete;
    case State::kTooLarge:
      return Outcome::kTooLarge;
    // A deflate stream cut short is answered as malformed.
    case State::kIncomplete:  // cut short
    case State::kMalformed:
      break;
  }
  return Outcome::kMalformed;
}

std::string& RequestBody::Text() { return inflater_ ? inflater_->Output() : plain_; }

}  // namespace qor::server
