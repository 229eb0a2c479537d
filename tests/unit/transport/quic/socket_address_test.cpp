#include <gmock/gmock.h>

#include "transport/quic/socket_address.hpp"
#include "transport/quic/udp_socket.hpp"

namespace tavrel::quic {
namespace {

TEST(SocketAddress, ReadsBothFamiliesAndUnmapsIpv4InIpv6) {
  const struct {
    const char* text;
    std::optional<std::string> read;
  } rows[] = {
      {"192.0.2.1:443", "192.0.2.1:443"},          {"[2001:db8::1]:443", "[2001:db8::1]:443"},
      {"[::ffff:192.0.2.1]:443", "192.0.2.1:443"},  // dialled from an IPv4 socket, as IPv4
      {"2001:db8::1:443", std::nullopt},            // IPv6 only in brackets
      {"[192.0.2.1]:443", std::nullopt},           {"192.0.2.1:+443", std::nullopt},
      {"192.0.2.1:65536", std::nullopt},           {"192.0.2.1", std::nullopt},
  };
  for (const auto& row : rows) {
    const auto address = SocketAddress::parse(row.text);
    EXPECT_EQ(address ? std::optional(address->text()) : std::nullopt, row.read) << row.text;
  }
}

TEST(SocketAddress, TheBindAddressFollowsThePeersFamily) {
  const struct {
    const char* peer;
    const char* bind;
  } rows[] = {{"192.0.2.1:1", "0.0.0.0:0"}, {"[2001:db8::1]:1", "[::]:0"}, {"[::]:1", "[::]:0"}};
  for (const auto& row : rows)
    EXPECT_EQ(bind_address_for(*SocketAddress::parse(row.peer)).text(), row.bind) << row.peer;
  const auto mapped = SocketAddress::v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 0, 2, 1}, 1);
  EXPECT_TRUE(mapped.is_v4_mapped());
  EXPECT_EQ(bind_address_for(mapped).text(), "0.0.0.0:0");
}

TEST(UdpSocket, ReadsTheDscpSetting) {
  const struct {
    std::optional<std::string> value;
    uint32_t dscp;
  } rows[] = {{std::nullopt, 32}, {"0", 0},   {" 46 ", 46},    {"+8", 8}, {"63", 63},
              {"64", 32},         {"-1", 32}, {"letters", 32}, {"", 32},  {"++8", 32}};
  for (const auto& row : rows) EXPECT_EQ(dscp_setting(row.value), row.dscp) << row.value.value_or("(unset)");
}

}  // namespace
}  // namespace tavrel::quic
