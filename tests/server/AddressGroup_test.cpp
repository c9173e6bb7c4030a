#include "server/http/AddressGroup.h"

#include <gtest/gtest.h>

namespace {

TEST(AddressGroup, Ipv4AloneIpv6ByItsSlash64) {
  const std::pair<const char*, const char*> cases[] = {
      {"10.0.0.1", "10.0.0.1"},
      {"::ffff:10.0.0.1", "10.0.0.1"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:0db8:0001:0002::", "2001:db8:1:2::/64"},
      {"::1", "::/64"},
      {"fe80::1:2:3:4", "fe80::/64"},
      {"not an address", "not an address"},
      {"", ""},
  };
  for (const auto& [address, group] : cases) EXPECT_EQ(qor::server::AddressGroup(address), group) << address;
}

}  // namespace
