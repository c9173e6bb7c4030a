#include "server/http/TrustedProxies.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using qor::server::TrustedProxies;

TEST(TrustedProxies, NetworksMatchTheirAddressesOnly) {
  TrustedProxies proxies;
  proxies.Add("10.1.0.0/16, 192.168.7.9 ,fd00::/8, 172.16.5.128/25");
  struct Case {
    const char* address;
    bool trusted;
  };
  const Case cases[] = {
      {"10.1.0.0", true},        {"10.1.255.255", true},
      {"10.2.0.0", false},       {"192.168.7.9", true},
      {"192.168.7.10", false},   {"fd12:3456::1", true},
      {"fe80::1", false},        {"172.16.5.200", true},
      {"172.16.5.127", false},   {"::ffff:10.1.2.3", true},  // an IPv4 client of a dual-stack socket
      {"not an address", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(proxies.Contains(c.address), c.trusted) << c.address;
  EXPECT_FALSE(TrustedProxies().Contains("10.1.0.0"));
}

TEST(TrustedProxies, EntriesThatAreNotNetworksAreRefusedByName) {
  for (const char* entry : {"10.0.0.0/33", "10.0.0/8", "::/129", "example.com", "10.0.0.0/", "10.0.0.0/x"}) {
    TrustedProxies proxies;
    try {
      proxies.Add(std::string("10.9.9.9, ") + entry);
      ADD_FAILURE() << entry << " was taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(entry), std::string::npos) << e.what();
    }
  }
}

TEST(TrustedProxies, TheClientIsTheRightMostEntryNotItselfTrusted) {
  TrustedProxies proxies;
  proxies.Add("10.0.0.0/8");
  struct Case {
    const char* peer;
    const char* forwardedFor;
    const char* client;
  };
  const Case cases[] = {
      {"203.0.113.5", "198.51.100.1", "203.0.113.5"},          // not a proxy: its own client
      {"10.0.0.1", "198.51.100.1", "198.51.100.1"},            // one proxy
      {"10.0.0.1", "1.1.1.1, 198.51.100.1", "198.51.100.1"},   // the client's own claim is ignored
      {"10.0.0.1", "198.51.100.1, 10.0.0.7", "198.51.100.1"},  // two trusted hops
      {"10.0.0.1", "10.0.0.8,10.0.0.7", "10.0.0.8"},           // all trusted: the farthest
      {"10.0.0.1", "", "10.0.0.1"},                            // nothing forwarded
      {"10.0.0.1", "1.1.1.1, garbage, 10.0.0.7", "10.0.0.7"},  // a hop that is not an address: the last believed
      {"10.0.0.1", " 2001:db8::1 , ", "2001:db8::1"},          // blanks and an empty entry
  };
  for (const auto& c : cases) {
    EXPECT_EQ(proxies.ClientOf(c.peer, c.forwardedFor), c.client) << c.peer << " / " << c.forwardedFor;
  }
}

}  // namespace
