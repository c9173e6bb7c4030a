// The request body reader on any bytes, plain or deflate-coded, cut into
// pieces as a connection hands them over. It never crashes nor keeps more
// than its bound; a plain body it takes whole is the bytes sent; a free slot
// is never missed.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/SettingsWire.h"
#include "server/service/RequestBody.h"

using qor::server::RequestBody;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte: coded or not, and how many large-body slots are free;
  // the second: the length of each piece.
  const bool deflated = data[0] & 1;
  const int freeSlots = data[0] >> 1 & 1;
  qor::server::LargeBodySlots slots(freeSlots);
  const std::size_t piece = data[1] + 1u;
  const std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);

  RequestBody reader(deflated, slots);
  for (std::size_t at = 0; at < body.size(); at += piece) reader.Take(body.substr(at, piece));
  const RequestBody::Outcome outcome = reader.Finish();
  if (reader.Text().size() > qor::wire::kMaxBodyBytes) std::abort();
  if (outcome == RequestBody::Outcome::kComplete && !deflated && reader.Text() != body) std::abort();
  // One body alone never lacks a slot when one is free.
  if (outcome == RequestBody::Outcome::kNoSlot && freeSlots > 0) std::abort();
  return 0;
}
