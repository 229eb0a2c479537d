#include <gtest/gtest.h>

#include <array>
#include <numeric>

#include "transport/relay/tunnel.hpp"
#include "transport/relay/tunnel_framing.hpp"

namespace tavrel::relay {
namespace {

using Kind = TunnelSendPlan::Kind;

Bytes packet_of(size_t size) {
  Bytes packet(size);
  std::iota(packet.begin(), packet.end(), uint8_t{7});
  return packet;
}

Bytes chunk(uint16_t id, uint8_t index, uint8_t count, ByteView bytes) {
  Bytes datagram{0x01, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), index, count};
  append(datagram, bytes);
  return datagram;
}

TEST(TunnelFraming, RequestIsTheProtocolNameInAControlFrame) {
  const Bytes request = relay_tunnel_request();
  ASSERT_EQ(request.size(), 25u);
  EXPECT_EQ(load_be<uint32_t>(request.data()), 21u);
  EXPECT_EQ(text_of(ByteView(request).subspan(4)), "tavrel-relay-tunnel/1");
}

TEST(TunnelFraming, ChunksAreNearEqualAndCarryTheirHeader) {
  const Bytes packet = packet_of(1'162);
  const auto whole = tunnel_chunks(packet, std::nullopt, 9);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].size(), 1'163u);
  EXPECT_EQ(whole[0][0], 0x00);

  const auto halves = tunnel_chunks(packet, 2, 0x1234);
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(halves[0], chunk(0x1234, 0, 2, ByteView(packet).first(581)));
  EXPECT_EQ(halves[1], chunk(0x1234, 1, 2, ByteView(packet).subspan(581)));

  const auto thirds = tunnel_chunks(packet_of(10), 3, 1);  // 4, 4 and a shorter tail of 2
  ASSERT_EQ(thirds.size(), 3u);
  EXPECT_EQ(thirds[2].size(), kChunkHeader + 2);
}

TEST(TunnelFraming, SendPlanFollowsTheDatagramSizeAndTheConfirmation) {
  struct Case {
    size_t length;
    std::optional<size_t> max_datagram;
    bool confirmed;
    bool probe;
    TunnelSendPlan plan;
  };
  const Case cases[] = {
      {1'161, 1'162, false, false, {Kind::Whole}},
      {1'162, 1'162, false, true, {Kind::Chunks, 2}},  // a whole copy would not fit: no probe
      {1'200, 1'162, false, false, {Kind::Chunks, 2}},
      {5'000, 1'162, false, false, {Kind::Drop}},  // five chunks
      {1'200, 1'400, false, true, {Kind::Chunks, 2, true}},
      {1'200, 1'400, false, false, {Kind::Chunks, 2}},
      {1'200, 1'400, true, false, {Kind::Whole}},
      {1'400, 1'400, true, false, {Kind::Chunks, 2}},  // the kind byte would make it 1,401
      {1'400, 1'400, false, true, {Kind::Chunks, 2}},
      {100, std::nullopt, false, false, {Kind::Drop}},
      {4, 5, false, false, {Kind::Whole}},
      {5, 5, false, false, {Kind::Drop}},  // no room for a chunk's header
      {30, 10, false, false, {Kind::Drop}},
      {20, 10, false, false, {Kind::Chunks, 4}},
      {0, 1'200, false, false, {Kind::Whole}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::format("{} bytes in datagrams of {}", c.length, c.max_datagram.value_or(0)));
    EXPECT_EQ(plan_tunnel_send(c.length, c.max_datagram, c.confirmed, c.probe), c.plan);
  }
}

TEST(TunnelFraming, LargeWholeProbeOncePerIntervalUntilConfirmed) {
  LargeWholeProbe probe;
  const Instant start{};
  EXPECT_TRUE(probe.take(start, kTunnelMtu, false));
  EXPECT_FALSE(probe.take(start + 499ms, kTunnelMtu, false));
  EXPECT_TRUE(probe.take(start + 500ms, kTunnelMtu, false));
  EXPECT_FALSE(probe.take(start + 700ms, kTunnelMtu, false));
  // Confirmed grants record nothing, so the interval still runs from the last probe.
  EXPECT_TRUE(probe.take(start + 1'000ms, kTunnelMtu, true));
  EXPECT_TRUE(probe.take(start + 1'001ms, kTunnelMtu, false));
}

// A probe of 1,165 bytes would pass a path that holds 1,170 and lead to full packets of 1,200 going whole into it.
TEST(TunnelFraming, OnlyAFullSizePacketIsTheProbe) {
  LargeWholeProbe probe;
  const Instant start{};
  EXPECT_FALSE(probe.take(start, kSafeWholePacket, false));
  EXPECT_FALSE(probe.take(start, 1'165, false));
  EXPECT_FALSE(probe.take(start, kTunnelMtu - 1, true));
  EXPECT_TRUE(probe.take(start + 1ms, kTunnelMtu, false));  // the refusals used nothing of the interval
}

TEST(TunnelReassembly, WholeConfirmationAndMalformedDatagrams) {
  ChunkReassembler reassembler;
  using R = ChunkReassembler::Result::Kind;
  const Bytes large = [] {
    Bytes d{0x00};
    append(d, packet_of(1'162));
    return d;
  }();
  auto result = reassembler.take(large);
  EXPECT_EQ(result.kind, R::Packet);
  EXPECT_TRUE(result.large);
  EXPECT_EQ(result.packet.size(), 1'162u);
  EXPECT_FALSE(reassembler.take(ByteView(large).first(1'162)).large);

  const Bytes empty_whole{0x00};
  EXPECT_EQ(reassembler.take(empty_whole).kind, R::Packet);
  EXPECT_EQ(reassembler.take(Bytes{0x02, 0xff}).kind, R::Confirmation);

  const Bytes ignored[] = {
      {},
      {0x03, 1, 2},
      {0x01, 0, 1, 0},           // header cut short
      chunk(1, 0, 2, {}),        // no bytes
      chunk(1, 0, 1, Bytes{1}),  // count 1
      chunk(1, 0, 5, Bytes{1}),  // count 5
      chunk(1, 2, 2, Bytes{1}),  // index equal to count
  };
  for (const auto& datagram : ignored) EXPECT_EQ(reassembler.take(datagram).kind, R::Nothing);
  EXPECT_EQ(reassembler.unfinished(), 0u);
}

TEST(TunnelReassembly, ChunksInAnyOrderRepeatsAndCountChanges) {
  ChunkReassembler reassembler;
  using R = ChunkReassembler::Result::Kind;
  const Bytes packet = packet_of(30);
  const auto chunks = tunnel_chunks(packet, 3, 77);
  EXPECT_EQ(reassembler.take(chunks[2]).kind, R::Nothing);
  EXPECT_EQ(reassembler.take(chunk(77, 0, 3, Bytes{9, 9})).kind, R::Nothing);  // replaced by the next copy
  EXPECT_EQ(reassembler.take(chunks[0]).kind, R::Nothing);
  const auto done = reassembler.take(chunks[1]);
  ASSERT_EQ(done.kind, R::Packet);
  EXPECT_FALSE(done.large);
  EXPECT_EQ(to_bytes(done.packet), packet);
  EXPECT_EQ(reassembler.unfinished(), 0u);

  // Count 2 after count 3 starts the packet over: the earlier chunk of three no longer counts.
  const auto pair = tunnel_chunks(packet, 2, 5);
  EXPECT_EQ(reassembler.take(tunnel_chunks(packet, 3, 5)[0]).kind, R::Nothing);
  EXPECT_EQ(reassembler.take(pair[1]).kind, R::Nothing);
  EXPECT_EQ(reassembler.take(tunnel_chunks(packet, 3, 5)[1]).kind, R::Nothing);  // and back to three: over again
  EXPECT_EQ(reassembler.take(pair[0]).kind, R::Nothing);
  const auto pair_done = reassembler.take(pair[1]);
  ASSERT_EQ(pair_done.kind, R::Packet);
  EXPECT_EQ(to_bytes(pair_done.packet), packet);
}

TEST(TunnelReassembly, AtMostSixtyFourUnfinishedPacketsOldestGivenUp) {
  ChunkReassembler reassembler;
  using R = ChunkReassembler::Result::Kind;
  const Bytes piece(1'400, 0xab);
  // A peer that starts every one of 65,536 ids, with the largest chunks and counts, holds no more than 64 entries.
  for (uint32_t id = 0; id <= 0xffff; ++id) {
    EXPECT_EQ(reassembler.take(chunk(static_cast<uint16_t>(id), 3, 4, piece)).kind, R::Nothing);
  }
  EXPECT_EQ(reassembler.unfinished(), ChunkReassembler::kMaxUnfinished);

  ChunkReassembler fresh;
  for (uint16_t id = 0; id < 64; ++id) fresh.take(chunk(id, 0, 2, Bytes{1}));
  fresh.take(chunk(1'000, 0, 2, Bytes{1}));                          // gives up id 0, the oldest
  EXPECT_EQ(fresh.take(chunk(0, 1, 2, Bytes{2})).kind, R::Nothing);  // a fresh entry, which gives up id 1
  const auto done = fresh.take(chunk(2, 1, 2, Bytes{2}));            // still held: completes
  ASSERT_EQ(done.kind, R::Packet);
  EXPECT_EQ(to_bytes(done.packet), (Bytes{1, 2}));
  EXPECT_EQ(fresh.unfinished(), 63u);
}

TEST(TunnelHandshake, OnlyTlsRefusalsMeanTheHostIsNotThePinnedOne) {
  using Reason = quic::ConnectionLost::Reason;
  struct Case {
    Reason reason;
    uint64_t code;
    bool refused;
  };
  const Case cases[] = {
      {Reason::TlsAlert, 42, true},          {Reason::TransportError, 0x12a, true},
      {Reason::TransportError, 0x1ff, true}, {Reason::TransportError, 0x200, false},
      {Reason::TransportError, 0x0a, false}, {Reason::TimedOut, 0, false},
      {Reason::ClosedByPeer, 0x12a, false},  {Reason::ClosedLocally, 0, false},
      {Reason::StatelessReset, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(close_reason_check(Error(quic::ConnectionLost{.reason = c.reason, .code = c.code}, "lost")), c.refused)
        << static_cast<int>(c.reason) << " " << c.code;
  }
  EXPECT_FALSE(close_reason_check(Error("something else")));

  const Error refused = host_not_verified(Error("the TLS handshake failed: bad certificate"));
  EXPECT_NE(refused.find<HostNotVerified>(), nullptr);
  EXPECT_EQ(refused.message(),
            "the desktop at the other end of the relay is not the one this ticket names, so nothing was sent to it "
            "(the TLS handshake failed: bad certificate)");
}

// The socket copies each packet out once and hands its buffer back to the receive task, which reuses it; a packet
// too large for the caller's buffer is skipped, and its buffer goes back too.
TEST(TunnelSocket, CopiesPacketsOutAndHandsTheirBuffersBack) {
  auto [packets_in, packets_out] = make_channel<Bytes>(4);
  auto [spent_in, spent_out] = make_channel<Bytes>(4);
  TunnelSocket socket(nullptr, std::move(packets_out), std::move(spent_in));
  ASSERT_TRUE(packets_in.try_send(packet_of(64)));
  ASSERT_TRUE(packets_in.try_send(packet_of(20)));

  std::array<uint8_t, 32> buffer{};
  const auto received = socket.try_receive(buffer);
  ASSERT_TRUE(received && *received);
  EXPECT_EQ((*received)->size, 20u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 20), packet_of(20));
  EXPECT_EQ(spent_out.try_receive(), packet_of(64));
  EXPECT_EQ(spent_out.try_receive(), packet_of(20));

  const auto nothing = socket.try_receive(buffer);
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);
}

}  // namespace
}  // namespace tavrel::relay
