#include "server/service/ConstantTimeEquals.h"

namespace qor::server {

bool ConstantTimeEquals(std::string_view received, std::string_view expected) {
  // Walks the whole of the expected text whatever is received, so neither the
  // position of the first difference nor the length shows in the timing.
  unsigned char diff = received.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    diff |= static_cast<unsigned char>(expected[i] ^ (i < received.size() ? received[i] : 0));
  }
  return diff == 0;
}

}  // namespace qor::server
