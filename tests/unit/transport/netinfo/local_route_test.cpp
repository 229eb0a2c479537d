#include <gmock/gmock.h>

#include "transport/netinfo/local_route.hpp"

namespace tavrel::netinfo {
namespace {

TEST(LocalRoute, LoopbackIsReachedFromLoopback) {
  const auto local = local_address_towards(quic::SocketAddress::parse("127.0.0.1:443").value());
  ASSERT_TRUE(local);
  EXPECT_EQ(local->text(), "127.0.0.1:0");
}

TEST(LocalRoute, AnIpv4MappedDestinationIsReachedOverIpv4) {
  std::array<uint8_t, 16> ip{};
  ip[10] = ip[11] = 0xFF;
  ip[12] = 127;
  ip[15] = 1;
  const auto local = local_address_towards(quic::SocketAddress::v6(ip, 443));
  ASSERT_TRUE(local);
  EXPECT_EQ(local->text(), "127.0.0.1:0");
}

}  // namespace
}  // namespace tavrel::netinfo
