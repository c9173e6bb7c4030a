// The wire decoders on any bytes: request and answer bodies, refusals, the
// deflate content-coding, Basic credentials. None may crash or exceed its
// bound; what decodes re-encodes to something that decodes the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/Base64.h"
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
  if (const auto inflated = wire::Inflate(bytes, kBound)) {
    if (inflated->size() > kBound) std::abort();
    if (wire::Inflate(wire::Deflate(*inflated), kBound) != inflated) std::abort();
  }

  if (const auto decoded = qor::Base64Decode(bytes)) {
    if (qor::Base64Encode(*decoded) != bytes) std::abort();
  }
  return 0;
}
