#pragma once

#include <string>
#include <string_view>

namespace qor::server {

// The key the per-address bounds count a client under (the connection cap,
// the password back-off): an IPv4 address alone, an IPv6 address by its /64,
// written "2001:db8:1:2::/64". A /64 is what one subscriber is given, and
// any host in it may use all of its 2^64 addresses, so keying on the whole
// address would give one client as many keys as it likes. An IPv4 address
// written as IPv6 (::ffff:a.b.c.d) is the IPv4 one; text that is not an
// address is its own key.
std::string AddressGroup(std::string_view address);

}  // namespace qor::server
