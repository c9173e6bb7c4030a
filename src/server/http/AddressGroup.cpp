/*
 * Turns a client address into the key it is counted under; any text that inet_pton cannot read as
 * IPv6, plain IPv4 included, comes back unchanged.
 */
#include "server/http/AddressGroup.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>

namespace qor::server {

std::string AddressGroup(std::string_view address) {
  const std::string text(address);
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return text;
  char shown[INET6_ADDRSTRLEN] = {};
  constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(kMapped, kMapped + 12, bytes.begin())) {
    inet_ntop(AF_INET, bytes.data() + 12, shown, sizeof(shown));
    return shown;
  }
  // Zeroing the last eight bytes keeps only the /64 prefix, so 2001:db8:1:2:a:b:c:d and
  // 2001:db8:1:2::1 both become 2001:db8:1:2::/64.
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  inet_ntop(AF_INET6, bytes.data(), shown, sizeof(shown));
  return std::string(shown) + "/64";
}

}  // namespace qor::server
