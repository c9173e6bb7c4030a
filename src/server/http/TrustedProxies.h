#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qor::server {

// The load balancers and proxies in front of the server ("trusted_proxies =
// CIDR, CIDR" in the config), and the client address they report. A
// connection from one of them carries the client's address in
// X-Forwarded-For, each proxy appending the address it was reached from;
// only the entries that trusted proxies appended can be believed, so the
// client is the right-most entry that is not itself a trusted proxy.
// Anything a client wrote further left is ignored. A connection from any
// other address is its own client, whatever it sends.
class TrustedProxies {
 public:
  // Adds "CIDR, CIDR, ..." (IPv4 or IPv6; an address alone is one host).
  // Raises std::invalid_argument naming an entry that is neither.
  void Add(std::string_view list);
  bool Empty() const { return networks_.empty(); }
  // Whether the textual address lies in one of the networks.
  bool Contains(std::string_view address) const;
  // The client behind a connection from `peer` whose X-Forwarded-For fields
  // read `forwardedFor` (several fields joined by commas, in order).
  std::string ClientOf(std::string_view peer, std::string_view forwardedFor) const;
  // The same networks in the same order (a reload tells a changed list by it).
  bool operator==(const TrustedProxies&) const = default;

 private:
  struct Network {
    int family;  // AF_INET or AF_INET6
    std::array<unsigned char, 16> bytes;
    int prefix;  // leading bits that must match
    bool operator==(const Network&) const = default;
  };
  std::vector<Network> networks_;
};

}  // namespace qor::server
