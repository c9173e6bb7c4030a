// The release check's parsers on any bytes: the public key text of a settings
// resource, the signature from the settings server, the statement of any six
// values and the timestamp of any digest and expiry. None may crash; a
// signature taken is the one strict DER encoding of its numbers; a statement
// taken has exactly its seven lines, a timestamp its three, and their terms
// read back as the texts that were signed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ReleaseSignature.h"
#include "core/ReleaseTerms.h"

namespace release = qor::release;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  (void)release::ParsePublicKeyPem(bytes);

  if (const auto signature = release::ParseSignatureDer(bytes)) {
    if (release::SignatureDer(*signature) != bytes) std::abort();
  }

  // Seven values separated by 0x01: the release's six, then the expiry.
  release::Release values;
  std::string expires;
  std::string* fields[] = {&values.version, &values.url,    &values.must, &values.sha256,
                           &values.size,    &values.serial, &expires};
  size_t field = 0;
  for (const char c : bytes) {
    if (c == '\x01') {
      field = std::min<size_t>(field + 1, 6);
    } else {
      fields[field]->push_back(c);
    }
  }
  if (const auto timestamp = release::TimestampStatement(values.sha256, expires)) {
    if (std::count(timestamp->begin(), timestamp->end(), '\n') != 3) std::abort();
  }
  if (const auto statement = release::Statement(values)) {
    if (std::count(statement->begin(), statement->end(), '\n') != 7) std::abort();
    const auto terms = release::ParseTerms(values, expires);
    if (terms && (std::to_string(terms->size) != values.size || std::to_string(terms->serial) != values.serial ||
                  release::FormatUtcTime(terms->expires) != expires)) {
      std::abort();
    }
  }
  return 0;
}
