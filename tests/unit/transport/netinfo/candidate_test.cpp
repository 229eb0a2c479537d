#include <gmock/gmock.h>

#include "transport/netinfo/candidate.hpp"

namespace tavrel::netinfo {
namespace {

SocketAddress at(std::string_view text) { return SocketAddress::parse(text).value(); }

// parse() unmaps, so a mapped address is built by hand.
SocketAddress mapped(std::array<uint8_t, 4> v4, uint16_t port) {
  std::array<uint8_t, 16> ip{};
  ip[10] = ip[11] = 0xFF;
  std::ranges::copy(v4, ip.begin() + 12);
  return SocketAddress::v6(ip, port);
}

TEST(Candidate, UsableAddresses) {
  for (std::string_view text : {"127.0.0.1:5000", "10.0.0.2:1", "192.168.1.4:65535", "198.51.100.7:40000", "[::1]:5000",
                                "[2001:db8::1]:443", "[fc00::1]:9"}) {
    EXPECT_TRUE(is_usable(at(text))) << text;
  }
  for (std::string_view text :
       {"192.0.2.1:0", "0.0.0.0:5000", "255.255.255.255:5000", "169.254.3.4:50000", "224.0.0.251:5353",
        "239.255.255.250:1900", "[::]:5000", "[ff02::1]:5000", "[fe80::1]:5000", "[febf::1]:5000"}) {
    EXPECT_FALSE(is_usable(at(text))) << text;
  }
  EXPECT_FALSE(is_usable(mapped({169, 254, 1, 1}, 5000)));
  EXPECT_FALSE(is_usable(mapped({0, 0, 0, 0}, 5000)));
  EXPECT_TRUE(is_usable(mapped({192, 0, 2, 1}, 5000)));
  EXPECT_TRUE(is_usable(at("[fec0::1]:5000")));  // just past fe80::/10
}

TEST(Candidate, LoopbackAddresses) {
  EXPECT_TRUE(is_loopback(at("127.0.0.1:1")));
  EXPECT_TRUE(is_loopback(at("127.255.0.9:1")));
  EXPECT_TRUE(is_loopback(at("[::1]:1")));
  EXPECT_TRUE(is_loopback(mapped({127, 0, 0, 1}, 1)));
  EXPECT_FALSE(is_loopback(at("10.0.0.2:1")));
  EXPECT_FALSE(is_loopback(at("[::2]:1")));
  EXPECT_FALSE(is_loopback(at("[1::1]:1")));
}

TEST(Candidate, TextForms) {
  const CandidatePair pair{.local = {CandidateKind::Host, at("10.0.0.2:5000")},
                           .remote = {CandidateKind::ServerReflexive, at("[2001:db8::1]:40000")}};
  EXPECT_EQ(std::format("{}", pair), "host 10.0.0.2:5000 -> srflx [2001:db8::1]:40000");
}

}  // namespace
}  // namespace tavrel::netinfo
