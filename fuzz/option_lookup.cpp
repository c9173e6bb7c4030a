// The server's statement recogniser on any text: it never crashes, and what
// it accepts survives a round trip through the installer's command builder.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/OptionLookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qor::RecognisedLookup lookup = qor::RecogniseOptionLookup(text);
  if (lookup.ok == !lookup.reason.empty()) std::abort();
  if (lookup.ok) {
    const qor::RecognisedLookup again = qor::RecogniseOptionLookup(qor::OptionLookupCommand(lookup.key));
    if (!again.ok || again.key != lookup.key) std::abort();
  }
  // Any text as a key: the built command is always recognised with that key.
  const qor::RecognisedLookup built = qor::RecogniseOptionLookup(qor::OptionLookupCommand(text));
  if (!built.ok || built.key != text) std::abort();
  return 0;
}
