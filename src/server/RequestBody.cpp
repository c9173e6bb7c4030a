#include "server/RequestBody.h"

#include <zlib.h>

#include "core/SettingsWire.h"

namespace qor::server {

using State = wire::Inflater::State;

RequestBody::RequestBody(bool deflated) : deflated_(deflated) {
  if (deflated) inflater_.emplace(wire::kMaxBodyBytes);
}

size_t RequestBody::MaxWireBytes(bool deflated) {
  // Deflate can make data slightly larger (stored blocks); compressBound is
  // the most a body of the decoded bound can become.
  return deflated ? compressBound(wire::kMaxBodyBytes) : wire::kMaxBodyBytes;
}

void RequestBody::Take(std::string_view piece) {
  wireBytes_ += piece.size();
  if (wireBytes_ > MaxWireBytes(deflated_)) {
    plain_.clear();
    return;
  }
  if (inflater_) {
    inflater_->Feed(piece);
  } else {
    plain_.append(piece);
  }
}

RequestBody::Outcome RequestBody::Finish() {
  if (wireBytes_ > MaxWireBytes(deflated_)) return Outcome::kTooLarge;
  if (!inflater_) return Outcome::kComplete;
  switch (inflater_->Current()) {
    case State::kComplete:
      return Outcome::kComplete;
    case State::kTooLarge:
      return Outcome::kTooLarge;
    case State::kIncomplete:  // cut short
    case State::kMalformed:
      break;
  }
  return Outcome::kMalformed;
}

std::string& RequestBody::Text() { return inflater_ ? inflater_->Output() : plain_; }

}  // namespace qor::server
