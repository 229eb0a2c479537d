#include <asio/as_tuple.hpp>
#include <asio/ip/udp.hpp>
#include <asio/use_awaitable.hpp>
#include <gmock/gmock.h>

#include "transport/quic/probing_endpoint.hpp"
#include "transport/quic/socket_endpoint.hpp"
#include "transport/quic/udp_socket.hpp"
#include "unit/transport/quic/forwarding_socket.hpp"
#include "unit/transport/quic/loopback.hpp"

namespace tavrel::quic {
namespace {

using asio::ip::udp;

const auto kQuiet = test::settings_of({{"TAVREL_DSCP", "0"}});

class ProbingEndpointTest : public Loopback {
 protected:
  ProbingEndpoint probing() {
    auto made = make_probing_endpoint(runtime_.get_executor(), config(),
                                      SocketAddress::unspecified(SocketAddress::Family::V4), kQuiet);
    EXPECT_TRUE(made) << made.error().chain();
    return std::move(*made);
  }

  // Where the peer on loopback reaches the endpoint.
  static SocketAddress loopback_address(const Endpoint& endpoint) {
    return SocketAddress::v4({127, 0, 0, 1}, endpoint.local_address().port);
  }

  // One datagram each way on the connection.
  static Task<void> round_trip(Connection& client, Connection& server) {
    EXPECT_TRUE(client.send_datagram(bytes_of("ping")));
    auto heard = co_await server.receive_datagram();
    EXPECT_TRUE(heard && text_of(*heard) == "ping");
    EXPECT_TRUE(server.send_datagram(bytes_of("pong")));
    auto answer = co_await client.receive_datagram();
    EXPECT_TRUE(answer && text_of(*answer) == "pong");
  }

  Task<std::pair<Connection, Connection>> dial(Endpoint& endpoint, const ClientConfig& with) {
    auto dialled = co_await endpoint.connect_with(with, server_.address(), "localhost");
    if (!dialled) throw std::runtime_error(dialled.error().chain());
    auto accepted = co_await server_.accept();
    co_return std::pair{std::move(*dialled), std::move(*accepted)};
  }

  udp::socket peer_{runtime_, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)};
};

Task<std::pair<Bytes, udp::endpoint>> receive_at(udp::socket& socket) {
  Bytes buffer(65'536);
  udp::endpoint from;
  auto [error, size] =
      co_await socket.async_receive_from(asio::buffer(buffer), from, asio::as_tuple(asio::use_awaitable));
  EXPECT_FALSE(error) << error.message();
  buffer.resize(size);
  co_return std::pair{std::move(buffer), from};
}

TEST_F(ProbingEndpointTest, ProbesShareThePortWithQuicBothWays) {
  auto endpoint = probing();
  run([&]() -> Task<int> {
    auto [client, server] = co_await dial(endpoint.endpoint, endpoint.endpoint.default_config());
    const auto to_endpoint = quic::to_endpoint(loopback_address(endpoint.endpoint));
    const Bytes request{0x00, 0x01, 0x00, 0x08, 0x21, 0x12, 0xA4, 0x42};
    const Bytes large(60'000, 0x00);  // far beyond any STUN message, yet a datagram like any other
    const Bytes junk(60'000, 0xC0);   // QUIC-looking and of no connection: dropped by the endpoint
    for (const Bytes* datagram : {&junk, &request, &large}) peer_.send_to(asio::buffer(*datagram), to_endpoint);

    auto first = co_await endpoint.probe_receiver.receive();
    auto second = co_await endpoint.probe_receiver.receive();
    EXPECT_TRUE(first && second);
    EXPECT_EQ(first->payload, request);
    EXPECT_EQ(second->payload, large);
    EXPECT_EQ(first->source, from_endpoint(peer_.local_endpoint()));

    const Bytes answer{0x01, 0x01, 0x00, 0x00};
    EXPECT_TRUE(send_raw_datagram(*endpoint.probe_socket, from_endpoint(peer_.local_endpoint()), answer));
    auto [heard, from] = co_await receive_at(peer_);
    EXPECT_EQ(heard, answer);
    EXPECT_EQ(from.port(), endpoint.endpoint.local_address().port);  // the very port that carries QUIC

    co_await round_trip(client, server);
    EXPECT_EQ(endpoint.probe_socket->dropped(), 0u);
    co_return 0;
  }());
}

TEST_F(ProbingEndpointTest, AProbeToAClosedPortLeavesTheSocketWorking) {
  auto endpoint = probing();
  SocketAddress closed;
  {
    udp::socket gone(runtime_, udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    closed = from_endpoint(gone.local_endpoint());
  }
  run([&]() -> Task<int> {
    auto [client, server] = co_await dial(endpoint.endpoint, endpoint.endpoint.default_config());
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(send_raw_datagram(*endpoint.probe_socket, closed, Bytes{0x00, 0x01}));
      co_await round_trip(client, server);
    }
    peer_.send_to(asio::buffer(Bytes{0x00, 0x01}), quic::to_endpoint(loopback_address(endpoint.endpoint)));
    EXPECT_TRUE(co_await endpoint.probe_receiver.receive());
    EXPECT_FALSE(client.close_reason());
    co_return 0;
  }());
}

// Sees every datagram that reaches the probe socket, before it is classified.
class FirstBytes final : public test::ForwardingSocket {
 public:
  using ForwardingSocket::ForwardingSocket;
  std::vector<uint8_t> seen;

  Result<std::optional<Received>> try_receive(std::span<uint8_t> buffer) override {
    auto received = ForwardingSocket::try_receive(buffer);
    if (received && *received && (*received)->size > 0) seen.push_back(buffer[0]);
    return received;
  }
};

// The test server clears the fixed bit on every packet of about half its connections when the client allows it, so
// eight connections would show a leak all but once in 256 runs.
TEST_F(ProbingEndpointTest, NoPeerMayGreaseTheFixedBitEvenWhenAConfigurationWouldLetIt) {
  auto udp =
      UdpSocket::open(runtime_.get_executor(), SocketAddress::unspecified(SocketAddress::Family::V4), false, kQuiet);
  ASSERT_TRUE(udp);
  auto recorder = std::make_unique<FirstBytes>(std::move(*udp));
  const FirstBytes& seen = *recorder;
  auto [probe_socket, probes] = ProbeSocket::create(std::move(recorder));
  ClientConfig ungreased = config();
  ungreased.grease_quic_bit = false;
  auto endpoint = Endpoint::over(runtime_.get_executor(), probe_socket, ungreased);

  for (int i = 0; i < 8; ++i) {
    run([&]() -> Task<int> {
      auto [client, server] = co_await dial(endpoint, config());  // config() lets the peer grease
      co_await round_trip(client, server);
      co_return 0;
    }());
  }
  ASSERT_FALSE(seen.seen.empty());
  EXPECT_THAT(seen.seen, testing::Each(testing::Ge(0x40)));
  EXPECT_EQ(probes.queued(), 0u);
}

TEST_F(ProbingEndpointTest, TheProbeChannelEndsWithTheEndpoint) {
  auto endpoint = probing();
  peer_.send_to(asio::buffer(Bytes{0x00, 0x01}), quic::to_endpoint(loopback_address(endpoint.endpoint)));
  run([&]() -> Task<int> {
    EXPECT_TRUE(co_await endpoint.probe_receiver.receive());
    {
      auto gone = std::move(endpoint.endpoint);
    }
    EXPECT_FALSE(co_await endpoint.probe_receiver.receive());
    auto late = send_raw_datagram(*endpoint.probe_socket, from_endpoint(peer_.local_endpoint()), Bytes{0x00});
    EXPECT_FALSE(late);
    co_return 0;
  }());
}

}  // namespace
}  // namespace tavrel::quic
