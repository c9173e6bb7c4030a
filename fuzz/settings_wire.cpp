// The wire decoders on any bytes: request and answer bodies, refusals, the
// deflate content-coding (whole and in pieces), Basic credentials. None may crash or exceed its
// bound; what decodes re-encodes to something that decodes the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Base64.h"
#include "core/Inflater.h"
#include "core/SettingsWire.h"

namespace wire = qor::wire;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error;

  if (const auto command = wire::DecodeRequest(bytes, &error)) {
    if (wire::DecodeRequest(wire::EncodeRequest(*command), nullptr) != command) std::abort();
  }
  if (const auto rows = wire::DecodeRows(bytes, &error)) {
    if (wire::DecodeRows(wire::EncodeRows(*rows), nullptr) != rows) std::abort();
  }
  (void)wire::DecodeError(bytes);

  constexpr std::size_t kBound = 1 << 16;
  const auto inflated = wire::Inflate(bytes, kBound);
  if (inflated) {
    if (inflated->size() > kBound) std::abort();
    if (wire::Inflate(wire::Deflate(*inflated), kBound) != inflated) std::abort();
  }
  // Fed in two pieces, as a body arrives, the same bytes inflate as they do whole.
  if (size > 0) {
    wire::Inflater pieces(kBound);
    const std::size_t cut = data[0] % size;
    pieces.Feed(bytes.substr(0, cut));
    pieces.Feed(bytes.substr(cut));
    if ((pieces.Current() == wire::Inflater::State::kComplete) != inflated.has_value()) std::abort();
    if (inflated && pieces.Output() != *inflated) std::abort();
  }

  if (const auto decoded = qor::Base64Decode(bytes)) {
    if (qor::Base64Encode(*decoded) != bytes) std::abort();
  }
  return 0;
}
