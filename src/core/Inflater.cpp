#include "core/Inflater.h"

#include <new>

namespace qor::wire {

Inflater::Inflater(size_t maxBytes) : maxBytes_(maxBytes) {
  // inflateInit fails only for want of memory.
  if (inflateInit(&stream_) != Z_OK) throw std::bad_alloc();
}

Inflater::~Inflater() { inflateEnd(&stream_); }

Inflater::State Inflater::Feed(std::string_view piece) {
  if (state_ == State::kComplete && !piece.empty()) state_ = State::kMalformed;
  if (state_ != State::kIncomplete) return state_;
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
  stream_.avail_in = static_cast<uInt>(piece.size());
  char buffer[16384];
  // A full output buffer may leave more output pending even when all input
  // was taken, so the loop goes on until inflate has room to spare.
  do {
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    stream_.avail_out = sizeof(buffer);
    const int rc = inflate(&stream_, Z_NO_FLUSH);
    const size_t produced = sizeof(buffer) - stream_.avail_out;
    if (output_.size() + produced > maxBytes_) return state_ = State::kTooLarge;
    output_.append(buffer, produced);
    if (rc == Z_STREAM_END) return state_ = stream_.avail_in == 0 ? State::kComplete : State::kMalformed;
    // Z_BUF_ERROR only says that this piece is used up.
    if (rc != Z_OK && rc != Z_BUF_ERROR) return state_ = State::kMalformed;
  } while (stream_.avail_in > 0 || stream_.avail_out == 0);
  return state_;
}

}  // namespace qor::wire
