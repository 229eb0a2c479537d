#include <gtest/gtest.h>

#include "transport/nat/nat_mapping.hpp"

namespace tavrel::nat {
namespace {

quic::SocketAddress address(std::string_view text) { return quic::SocketAddress::parse(text).value(); }

TEST(NatMapping, ComparesWhatTheTwoPortsSaw) {
  auto scoped = address("[fe80::1]:4000");
  scoped.scope_id = 3;
  const std::tuple<quic::SocketAddress, std::optional<quic::SocketAddress>, std::string_view> cases[] = {
      {address("198.51.100.7:40000"), std::nullopt, "unknown"},
      {address("198.51.100.7:40000"), address("198.51.100.7:40000"), "endpoint_independent"},
      {address("198.51.100.7:40000"), address("198.51.100.7:40001"), "port_dependent"},
      {address("198.51.100.7:40000"), address("198.51.100.8:40000"), "address_changes"},
      {address("198.51.100.7:40000"), address("[2001:db8::7]:40000"), "address_changes"},
      {address("[fe80::1]:4000"), scoped, "port_dependent"},
      {quic::SocketAddress::v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 198, 51, 100, 7}, 40000),
       address("198.51.100.7:40000"), "endpoint_independent"},
  };
  for (const auto& [main, alt, expected] : cases) {
    const NatMapping mapping = classify_nat(main, alt);
    EXPECT_EQ(name_of(mapping.mapping), expected) << main.text();
    EXPECT_EQ(mapping.via_main, main);
    EXPECT_EQ(mapping.via_alt, alt);
  }
}

}  // namespace
}  // namespace tavrel::nat
