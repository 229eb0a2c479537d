#include <gtest/gtest.h>

#include "transport/relay/relay_client.hpp"
#include "unit/transport/async/run_task.hpp"

namespace tavrel::relay {
namespace {

using quic::SocketAddress;

SocketAddress v6(std::initializer_list<uint8_t> head, std::array<uint8_t, 4> tail, uint16_t port) {
  std::array<uint8_t, 16> ip{};
  std::ranges::copy(head, ip.begin());
  std::ranges::copy(tail, ip.begin() + 12);
  return SocketAddress::v6(ip, port);
}

const SocketAddress kDocV6 = v6({0x20, 0x01, 0x0d, 0xb8}, {0, 0, 0, 5}, 4433);  // 2001:db8::5
const SocketAddress kDocV4 = SocketAddress::v4({192, 0, 2, 7}, 4433);
const SocketAddress kMapped = v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, {192, 0, 2, 7}, 4433);
const SocketAddress kWellKnown = v6({0, 0x64, 0xff, 0x9b}, {192, 0, 2, 7}, 4433);  // 64:ff9b::c000:207
const SocketAddress kDiscovered = v6({0x20, 0x01, 0x0d, 0xb8, 0, 0x64}, {192, 0, 2, 7}, 4433);
const Nat64Prefix kPrefix = {0x20, 0x01, 0x0d, 0xb8, 0, 0x64, 0, 0, 0, 0, 0, 0};

TEST(SplitHostPort, SplitsAtTheBracketOrTheLastColon) {
  using Split = std::optional<std::pair<std::string, std::string>>;
  const std::pair<std::string_view, Split> cases[] = {
      {"relay.example:4433", Split({"relay.example", "4433"})},
      {"[2001:db8::1]:4433", Split({"2001:db8::1", "4433"})},
      {"2001:db8::1:4433", Split({"2001:db8::1", "4433"})},  // the socket-address parse refuses it later
      {"host:port", Split({"host", "port"})},                // the port is not checked here
      {":4433", std::nullopt},
      {"4433", std::nullopt},
      {"relay.example:", std::nullopt},
      {"[2001:db8::1]4433", std::nullopt},
      {"[]:4433", std::nullopt},
      {"[2001:db8::1]:", std::nullopt},
      {"[2001:db8::1", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(split_host_port(text), expected) << text;
}

TEST(PickRelayAddress, ChoosesByTheFamilyThePortalSaw) {
  const std::vector both{kDocV6, kDocV4};
  EXPECT_EQ(pick_relay_address("r:1", both, AddressFamily::V4, {}).value(), kDocV4);
  EXPECT_EQ(pick_relay_address("r:1", both, std::nullopt, {}).value(), kDocV6);
  EXPECT_EQ(pick_relay_address("r:1", both, AddressFamily::V6, {}).value(), kDocV6);

  // An IPv4-mapped answer is IPv4, and is dialled as the IPv4 address it holds.
  const std::vector mapped{kDocV6, kMapped};
  EXPECT_EQ(family_of(kMapped), AddressFamily::V4);
  EXPECT_EQ(pick_relay_address("r:1", mapped, AddressFamily::V4, {}).value(), kDocV4);
  EXPECT_EQ(pick_relay_address("r:1", std::span(&kMapped, 1), std::nullopt, {}).value(), kDocV4);

  // With no IPv4 answer, an IPv6 one that carries IPv4 under the well-known or a discovered prefix.
  EXPECT_EQ(pick_relay_address("r:1", std::vector{kDocV6, kWellKnown}, AddressFamily::V4, {}).value(), kWellKnown);
  EXPECT_EQ(
      pick_relay_address("r:1", std::vector{kDocV6, kDiscovered}, AddressFamily::V4, std::span(&kPrefix, 1)).value(),
      kDiscovered);
  EXPECT_FALSE(pick_relay_address("r:1", std::vector{kDocV6, kDiscovered}, AddressFamily::V4, {}));
}

TEST(PickRelayAddress, RefusesWithTheirOwnKinds) {
  const auto empty = pick_relay_address("relay.example:4433", {}, std::nullopt, {});
  EXPECT_EQ(empty.error().chain(), "relay endpoint relay.example:4433 resolved to no addresses");

  const auto wrong = pick_relay_address("192.0.2.10:4433", std::span(&kDocV4, 1), AddressFamily::V6, {});
  ASSERT_FALSE(wrong);
  const auto* kind = wrong.error().find<NoRelayAddressInFamily>();
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->endpoint, "192.0.2.10:4433");
  EXPECT_EQ(kind->family, AddressFamily::V6);
  EXPECT_EQ(wrong.error().chain(),
            "the portal saw this computer at its IPv6 address, and the relay (192.0.2.10:4433) has no IPv6 address."
            "              The relay only accepts a session from the address the portal saw, so this session cannot "
            "start              from this network. The deployment's relay needs an IPv6 address.");
}

TEST(Nat64, EmbedsAndFindsTheIpv4Address) {
  const auto synthesized = synthesize_nat64(SocketAddress::v4({192, 0, 2, 10}, 4433), std::nullopt);
  EXPECT_EQ(synthesized.text(), "[64:ff9b::c000:20a]:4433");
  EXPECT_EQ(synthesize_nat64(kDocV4, kPrefix), kDiscovered);

  const std::array<uint8_t, 4> carried{192, 0, 2, 7};
  EXPECT_EQ(nat64_embedded_ipv4(kWellKnown.ip, {}), carried);
  EXPECT_EQ(nat64_embedded_ipv4(kDiscovered.ip, std::span(&kPrefix, 1)), carried);
  EXPECT_EQ(nat64_embedded_ipv4(kDiscovered.ip, {}), std::nullopt);
  EXPECT_EQ(nat64_embedded_ipv4(kDocV6.ip, std::span(&kPrefix, 1)), std::nullopt);
}

TEST(RelayRejected, KeepsTheReasonForMatching) {
  const Error error = relay_rejected("source ip mismatch").context("reaching the relay");
  ASSERT_NE(error.find<RelayRejected>(), nullptr);
  EXPECT_EQ(error.find<RelayRejected>()->reason, "source ip mismatch");
  EXPECT_EQ(error.root_cause(), "relay rejected: source ip mismatch");
}

// What a given endpoint text resolves to, or the error's text.
std::string resolved(std::string endpoint, std::optional<AddressFamily> family) {
  const auto relay = test::run_task(resolve_relay_endpoint(std::move(endpoint), family));
  return relay ? std::format("{} {}", relay->server_name, relay->address) : relay.error().chain();
}

TEST(ResolveRelayEndpoint, TakesLiteralsAsTheyAreAndNamesThroughTheResolver) {
  const std::tuple<std::string, std::optional<AddressFamily>, std::string> cases[] = {
      {"[2001:db8::1]:4433", std::nullopt, "localhost [2001:db8::1]:4433"},
      {"[::ffff:127.0.0.1]:4433", AddressFamily::V4, "localhost 127.0.0.1:4433"},
      {"127.0.0.1:4433", AddressFamily::V4, "localhost 127.0.0.1:4433"},
      {"192.0.2.10:4433", std::nullopt, "localhost 192.0.2.10:4433"},
      {"LocalHost:4433", AddressFamily::V4, "localhost 127.0.0.1:4433"},
      {"4433", std::nullopt, "relay endpoint 4433 is not host:port"},
      {":4433", std::nullopt, "relay endpoint :4433 is not host:port"},
      {"relay.example:", std::nullopt, "relay endpoint relay.example: is not host:port"},
  };
  for (const auto& [endpoint, family, expected] : cases) EXPECT_EQ(resolved(endpoint, family), expected) << endpoint;

  EXPECT_TRUE(resolved("2001:db8::1:4433", std::nullopt)
                  .starts_with("relay endpoint 2001:db8::1:4433 is not a socket address: "));
  EXPECT_TRUE(resolved("192.0.2.10:4433", AddressFamily::V6).starts_with("the portal saw this computer at its IPv6"));
  EXPECT_TRUE(
      resolved("name.invalid:4433", std::nullopt).starts_with("relay endpoint name.invalid:4433 did not resolve: "));
}

}  // namespace
}  // namespace tavrel::relay
