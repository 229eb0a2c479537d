#include <gmock/gmock.h>

#include <deque>

#include "transport/quic/probe_socket.hpp"
#include "unit/transport/async/run_task.hpp"

namespace tavrel::quic {
namespace {

const SocketAddress kPeer = SocketAddress::parse("192.0.2.1:3478").value();

// A socket that hands out the datagrams a test queued, one per receive, and keeps what was sent.
class ScriptedSocket final : public DatagramSocket {
 public:
  std::deque<Result<Bytes>> arriving;
  std::vector<std::pair<Bytes, SocketAddress>> sent;
  std::optional<Result<bool>> send_outcome;
  bool closed = false;

  SocketAddress local_address() const override { return SocketAddress::parse("0.0.0.0:5000").value(); }
  Result<std::optional<Received>> try_receive(std::span<uint8_t> buffer) override {
    if (arriving.empty()) return std::nullopt;
    auto next = std::move(arriving.front());
    arriving.pop_front();
    if (!next) return fail(next.error());
    std::ranges::copy(*next, buffer.begin());
    return Received{.size = next->size(), .from = kPeer};
  }
  Task<Result<>> wait_readable() override { co_return Result<>{}; }
  Result<bool> try_send(ByteView, const SocketAddress&) override { return fail("QUIC's send path was taken"); }
  Result<bool> try_send_reporting(ByteView datagram, const SocketAddress& to) override {
    if (send_outcome) return *send_outcome;
    sent.emplace_back(to_bytes(datagram), to);
    return true;
  }
  Task<Result<>> wait_writable() override { co_return Result<>{}; }
  void close() override { closed = true; }
};

class ProbeSocketTest : public testing::Test {
 protected:
  ProbeSocketTest() {
    auto owned = std::make_unique<ScriptedSocket>();
    inner_ = owned.get();
    std::tie(socket_, receiver_) = ProbeSocket::create(std::move(owned));
  }

  void arrive(std::initializer_list<uint8_t> bytes) { inner_->arriving.emplace_back(Bytes(bytes)); }

  // What the endpoint would be handed: every datagram until the socket has nothing more. Like the endpoint, it
  // comes back while the socket has datagrams waiting.
  std::vector<Bytes> drain() {
    std::vector<Bytes> quic;
    std::vector<uint8_t> buffer(2048);
    for (;;) {
      auto received = socket_->try_receive(buffer);
      EXPECT_TRUE(received) << received.error().chain();
      if (!received) return quic;
      if (!*received && inner_->arriving.empty()) return quic;
      if (*received) quic.emplace_back(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>((*received)->size));
    }
  }

  std::vector<Bytes> probes() {
    std::vector<Bytes> out;
    while (auto probe = receiver_.try_receive()) {
      EXPECT_EQ(probe->source, kPeer);
      out.push_back(std::move(probe->payload));
    }
    return out;
  }

  ScriptedSocket* inner_;
  std::shared_ptr<ProbeSocket> socket_;
  ProbeReceiver receiver_{nullptr};
};

TEST_F(ProbeSocketTest, EachDatagramGoesWhereItsOwnFirstByteSays) {
  arrive({0x01, 0x01, 0x00});
  arrive({0xC3, 0xAA});
  arrive({0x00, 0x01});
  arrive({});  // empty: QUIC's to judge, not a probe
  arrive({0x40, 0xBB});
  arrive({0x03});
  arrive({0x04, 0xCC});
  EXPECT_THAT(drain(), testing::ElementsAre(Bytes{0xC3, 0xAA}, Bytes{}, Bytes{0x40, 0xBB}, Bytes{0x04, 0xCC}));
  EXPECT_THAT(probes(), testing::ElementsAre(Bytes{0x01, 0x01, 0x00}, Bytes{0x00, 0x01}, Bytes{0x03}));
  EXPECT_EQ(socket_->dropped(), 0u);
}

TEST_F(ProbeSocketTest, ABatchOfProbesOnlyLeavesNothingForQuic) {
  for (int i = 0; i < 5; ++i) arrive({0x00, static_cast<uint8_t>(i)});
  std::vector<uint8_t> buffer(64);
  auto received = socket_->try_receive(buffer);
  ASSERT_TRUE(received);
  EXPECT_FALSE(*received);
  EXPECT_EQ(receiver_.queued(), 5u);
}

TEST_F(ProbeSocketTest, AFullChannelCostsProbesAndNeverQuicPackets) {
  for (int i = 0; i < 65; ++i) arrive({0x01, static_cast<uint8_t>(i)});
  arrive({0x41});
  EXPECT_THAT(drain(), testing::ElementsAre(Bytes{0x41}));
  EXPECT_EQ(receiver_.queued(), ProbeSocket::kChannelCapacity);
  EXPECT_EQ(socket_->dropped(), 1u);
  EXPECT_EQ(probes().front(), (Bytes{0x01, 0}));  // the first ones stay, the late one goes
}

TEST_F(ProbeSocketTest, ProbesForAReceiverThatIsGoneAreCounted) {
  {
    auto gone = std::move(receiver_);
  }
  arrive({0x00, 0x01});
  arrive({0x50});
  EXPECT_THAT(drain(), testing::ElementsAre(Bytes{0x50}));
  EXPECT_EQ(socket_->dropped(), 1u);
}

TEST_F(ProbeSocketTest, SocketErrorsPassThrough) {
  arrive({0x00});
  inner_->arriving.emplace_back(fail("the network is gone"));
  std::vector<uint8_t> buffer(64);
  auto received = socket_->try_receive(buffer);
  ASSERT_FALSE(received);
  EXPECT_EQ(received.error().chain(), "the network is gone");
  EXPECT_EQ(receiver_.queued(), 1u);
}

TEST_F(ProbeSocketTest, ClosingEndsTheChannelAfterWhatWasQueued) {
  arrive({0x00, 0x01});
  drain();
  socket_->close();
  EXPECT_TRUE(inner_->closed);
  const auto [first, second] = test::run_task([&]() -> Task<std::pair<bool, bool>> {
    const bool queued = (co_await receiver_.receive()).has_value();
    const bool more = (co_await receiver_.receive()).has_value();
    co_return std::pair{queued, more};
  }());
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
}

TEST_F(ProbeSocketTest, RawDatagramsGoOnceAndSayWhyNot) {
  const Bytes request{0x00, 0x01, 0x00, 0x00};
  ASSERT_TRUE(send_raw_datagram(*socket_, kPeer, request));
  std::array<uint8_t, 16> mapped{};
  mapped[10] = mapped[11] = 0xFF;
  mapped[12] = 192;
  mapped[14] = 2;
  mapped[15] = 1;
  ASSERT_TRUE(send_raw_datagram(*socket_, SocketAddress::v6(mapped, 3478), request));
  ASSERT_EQ(inner_->sent.size(), 2u);
  EXPECT_EQ(inner_->sent[0], std::pair(request, kPeer));
  EXPECT_EQ(inner_->sent[1].second, kPeer);  // unmapped, so an IPv4 socket can send it

  inner_->send_outcome = false;
  auto full = send_raw_datagram(*socket_, kPeer, request);
  ASSERT_FALSE(full);
  EXPECT_TRUE(full.error().find<SendWouldBlock>());
  inner_->send_outcome = fail("no route");
  auto refused = send_raw_datagram(*socket_, kPeer, request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain(), "no route");
  EXPECT_EQ(inner_->sent.size(), 2u);
}

}  // namespace
}  // namespace tavrel::quic
