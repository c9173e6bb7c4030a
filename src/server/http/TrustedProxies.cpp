/*
 * Turns the configured proxy list into networks (family, 16 address bytes, prefix length), tests a
 * textual address against them by comparing whole prefix bytes and then the masked remaining bits,
 * and walks X-Forwarded-For from the right to find the client. ParseAddress is shared by all
 * three, so an IPv4-mapped IPv6 peer matches IPv4 networks, and a mapped entry in the header
 * counts as an address. Add may be called more than once, and networks are appended in the order
 * given.
 */
#include "server/http/TrustedProxies.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

namespace qor::server {
namespace {

// IPv4 keeps its 4 bytes at the front with the rest zero, which Contains relies on when it
// compares only the prefix's bytes.
struct Address {
  int family;
  std::array<unsigned char, 16> bytes{};
};

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// An IPv4 or IPv6 address; an IPv4 address written as IPv6 (::ffff:a.b.c.d,
// as a dual-stack socket reports it) is taken as the IPv4 one.
std::optional<Address> ParseAddress(std::string_view text) {
  // inet_pton needs a zero-ended string, which a string_view does not guarantee.
  const std::string zeroEnded(text);
  Address address{AF_INET};
  if (inet_pton(AF_INET, zeroEnded.c_str(), address.bytes.data()) == 1) return address;
  address.family = AF_INET6;
  if (inet_pton(AF_INET6, zeroEnded.c_str(), address.bytes.data()) != 1) return std::nullopt;
  // The first 12 bytes of an IPv4-mapped IPv6 address. The last 4 are the IPv4 address, which is
  // moved to the front and has its tail zeroed, so the result equals a plain IPv4 parse.
  constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(kMapped, kMapped + 12, address.bytes.begin())) {
    std::copy(address.bytes.begin() + 12, address.bytes.end(), address.bytes.begin());
    std::fill(address.bytes.begin() + 4, address.bytes.end(), 0);
    address.family = AF_INET;
  }
  return address;
}

}  // namespace

void TrustedProxies::Add(std::string_view list) {
  while (!list.empty()) {
    // Without a comma the entry runs to the end, and remove_prefix below empties the list. Empty
    // entries, such as one after a trailing comma, are skipped.
    const auto comma = std::min(list.find(','), list.size());
    const std::string_view entry = Trim(list.substr(0, comma));
    list.remove_prefix(std::min(comma + 1, list.size()));
    if (entry.empty()) continue;
    const auto slash = entry.find('/');
    const auto address = ParseAddress(entry.substr(0, slash));
    // An address alone is one host, with prefix 32 for IPv4 or 128 for IPv6. A failed parse is
    // left to the throw below.
    const int bits = address && address->family == AF_INET ? 32 : 128;
    int prefix = bits;
    if (slash != std::string_view::npos) {
      const std::string_view digits = entry.substr(slash + 1);
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) prefix = -1;
    }
    if (!address || prefix < 0 || prefix > bits) {
      throw std::invalid_argument("trusted_proxies: \"" + std::string(entry) +
                                  "\" is not an address or a network ADDRESS/BITS");
    }
    networks_.push_back({address->family, address->bytes, prefix});
  }
}

bool TrustedProxies::Contains(std::string_view text) const {
  const auto address = ParseAddress(text);
  if (!address) return false;
  return std::any_of(networks_.begin(), networks_.end(), [&address](const Network& network) {
    if (network.family != address->family) return false;
    // Example: prefix 20 compares 2 whole bytes, then the top 4 bits of the third byte under mask
    // 0xf0. When rest is 0 the short-circuit never reads bytes[whole], which matters at prefix
    // 128, where whole is 16.
    const int whole = network.prefix / 8, rest = network.prefix % 8;
    if (!std::equal(network.bytes.begin(), network.bytes.begin() + whole, address->bytes.begin())) return false;
    const auto mask = static_cast<unsigned char>(0xff << (8 - rest));
    return rest == 0 || (network.bytes[whole] & mask) == (address->bytes[whole] & mask);
  });
}

std::string TrustedProxies::ClientOf(std::string_view peer, std::string_view forwardedFor) const {
  std::string_view client = peer;
  // From the right: each trusted hop vouches for the entry before it. An
  // entry that is not an address ends the walk at the last hop believed.
  while (Contains(client) && !forwardedFor.empty()) {
    const auto comma = forwardedFor.rfind(',');
    const std::string_view entry =
        Trim(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
    forwardedFor = comma == std::string_view::npos ? std::string_view() : forwardedFor.substr(0, comma);
    // An empty field between commas is passed over without ending the walk.
    if (entry.empty()) continue;
    if (!ParseAddress(entry)) break;
    client = entry;
  }
  return std::string(client);
}

}  // namespace qor::server
