#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace qor::wire {

// Undoes the deflate content-coding (one zlib stream) piece by piece, as a
// body arrives, and keeps at most maxBytes of output: a small compressed
// body cannot claim more memory than that.
class Inflater {
 public:
  enum class State {
    kIncomplete,  // the stream has not ended yet
    kComplete,    // the stream ended exactly at the end of the last piece
    kTooLarge,    // the output would pass maxBytes
    kMalformed,   // not a zlib stream, a broken one, or bytes after its end
  };

  explicit Inflater(size_t maxBytes);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates the next piece. A failure is final: later pieces change nothing.
  State Feed(std::string_view piece);
  State Current() const { return state_; }
  // What the pieces so far inflated to.
  std::string& Output() { return output_; }

 private:
  z_stream stream_{};
  size_t maxBytes_;
  std::string output_;
  State state_ = State::kIncomplete;
};

}  // namespace qor::wire
