#include "updater/HostPort.h"

#include <gtest/gtest.h>

#include "updater/HostReachability.h"

namespace hotstart {
namespace {

TEST(HostPortTest, SplitsNamesAndIpv4AndBracketedIpv6Addresses) {
  const struct {
    const char* text;
    const char* host;  // nullptr: refused
    const char* port;
    const char* error;
  } rows[] = {
      {"cdn.example", "cdn.example", "", ""},
      {"127.0.0.1:8080", "127.0.0.1", "8080", ""},
      {"[::1]", "::1", "", ""},
      {"[::1]:8080", "::1", "8080", ""},
      {"[fe80::1:2]:65535", "fe80::1:2", "65535", ""},
      {"::1", nullptr, "", "has more than one ':'"},
      {"[::1", nullptr, "", "has a '[' without its ']'"},
      {"[::1]8080", nullptr, "", "has text after ']'"},
      {"[example]:80", nullptr, "", "has no IPv6 address"},
      {"[::1]:0", nullptr, "", "has a port that is not a number from 1 to 65535"},
      {"host:", nullptr, "", "has a port that is not"},
      {":80", nullptr, "", "has no host"},
      {"http://host", nullptr, "", "must not carry a scheme"},
      {"host/path", nullptr, "", "without a path"},
  };
  for (const auto& row : rows) {
    const auto split = SplitHostPort(row.text);
    if (!row.host) {
      ASSERT_FALSE(split) << row.text;
      EXPECT_NE(split.Error().find(row.error), std::string::npos) << row.text << ": " << split.Error();
      continue;
    }
    ASSERT_TRUE(split) << row.text << ": " << split.Error();
    EXPECT_EQ(split->host, row.host);
    EXPECT_EQ(split->port, row.port);
    EXPECT_EQ(split->ipv6, row.text[0] == '[');
  }
}

TEST(HostPortTest, ReachabilityTakesBracketedIpv6Loopback) {
  for (const char* host : {"[::1]:8080", "[::1]", "127.0.0.1:8080"}) {
    std::string why;
    EXPECT_EQ(HostReachability::Probe(host, &why), NetworkReachability::ViaLocalArea) << host << ": " << why;
  }
  std::string why;
  EXPECT_EQ(HostReachability::Probe("[::1", &why), NetworkReachability::NotReachable);
  EXPECT_NE(why.find("'[' without"), std::string::npos) << why;
}

}  // namespace
}  // namespace hotstart
