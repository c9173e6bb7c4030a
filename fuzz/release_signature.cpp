// The release check's parsers on any bytes: the public key text of a settings
// resource, the signature from the settings server, the statement of any four
// values. None may crash; a signature taken is the one strict DER encoding of
// its numbers; a statement taken has exactly its five lines.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ReleaseSignature.h"

namespace release = qor::release;

namespace {

// The strict DER INTEGER of a 32-byte big-endian number.
std::string DerInteger(const unsigned char* number) {
  const unsigned char* first = std::find_if(number, number + 31, [](unsigned char b) { return b != 0; });
  std::string value(first, number + 32);
  if (static_cast<unsigned char>(value[0]) & 0x80) value.insert(value.begin(), '\0');
  return std::string{'\x02', static_cast<char>(value.size())} + value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  (void)release::ParsePublicKeyPem(bytes);

  if (const auto signature = release::ParseSignatureDer(bytes)) {
    const std::string body = DerInteger(signature->data()) + DerInteger(signature->data() + 32);
    if (std::string{'\x30', static_cast<char>(body.size())} + body != bytes) std::abort();
  }

  // Four values separated by 0x01.
  release::Release values;
  std::string* fields[] = {&values.version, &values.url, &values.must, &values.sha256};
  size_t field = 0;
  for (const char c : bytes) {
    if (c == '\x01') {
      field = std::min<size_t>(field + 1, 3);
    } else {
      fields[field]->push_back(c);
    }
  }
  if (const auto statement = release::Statement(values)) {
    if (std::count(statement->begin(), statement->end(), '\n') != 5) std::abort();
  }
  return 0;
}
