#include "stream/datagrams/datagram_receiver.hpp"
#include "stream/wire/message_layouts.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::datagrams {
namespace {

// Frames of one shard each, and audio datagrams, as the host sends them.
Bytes frame_datagram(uint64_t frame_id, uint64_t pts_ms, uint16_t index = 0, uint16_t data_shards = 1) {
  const Bytes packet = wire::encode(wire::EncodedPacket{.pts_ms = pts_ms, .data = SharedBytes(Bytes{1, 2, 3})});
  Bytes out{1};
  append_be(out, frame_id);
  out.push_back(0);
  out.push_back(1);
  append_be<uint16_t>(out, data_shards);
  append_be<uint16_t>(out, 0);
  append_be<uint16_t>(out, index);
  // Each of the `data_shards` shards carries the whole packet; the payload is cut to the first.
  append_be(out, static_cast<uint32_t>(packet.size()));
  append(out, packet);
  return out;
}

Bytes audio_datagram(uint64_t seq, bool with_previous) {
  const wire::AudioDatagram datagram{
      .current = {.seq = seq,
                  .sample_rate = 48000,
                  .channels = 2,
                  .data = SharedBytes(Bytes{static_cast<uint8_t>(seq)})},
      .previous = with_previous ? std::optional(wire::AudioPacket{.seq = seq - 1}) : std::nullopt};
  Bytes out{2};
  append(out, wire::encode(datagram));
  return out;
}

struct Receiving {
  std::shared_ptr<DatagramShared> shared = std::make_shared<DatagramShared>();
  std::shared_ptr<link::LinkShared> link = std::make_shared<link::LinkShared>();
  std::shared_ptr<ReaderShared> stream = std::make_shared<ReaderShared>();
  DatagramReceiver receiver{shared, link, stream};

  // The pictures' times that came out, in order.
  std::vector<uint64_t> push(const Bytes& datagram) {
    std::vector<wire::MediaHostToClient> out;
    receiver.on_datagram(datagram, out);
    std::vector<uint64_t> times;
    for (const auto& message : out) times.push_back(std::get<wire::EncodedPacket>(message).pts_ms);
    return times;
  }
  std::vector<uint64_t> frame(uint64_t id) { return push(frame_datagram(id, 100 + id)); }
};

using Times = std::vector<uint64_t>;

TEST(DatagramReceiver, IgnoresDatagramsOfNoKnownKind) {
  Receiving r;
  for (const Bytes& datagram : {Bytes{}, Bytes{0, 1, 2}, Bytes{3}, Bytes{1, 0}}) {
    EXPECT_EQ(r.push(datagram), Times{});
  }
  EXPECT_EQ(r.shared->delivery(), link::DatagramDelivery{});
}

TEST(DatagramReceiver, DeliversInFrameOrderAndSkipsAFrameThatNeverCompletes) {
  test::CapturedLog log;
  Receiving r;
  EXPECT_EQ(r.frame(1), Times{101});
  EXPECT_EQ(r.frame(2), Times{102});
  EXPECT_EQ(r.frame(4), Times{});
  EXPECT_EQ(r.frame(5), Times{});
  EXPECT_EQ(r.frame(6), (Times{104, 105, 106}));
  EXPECT_EQ(log.count("datagram frame never completed; skipping the gap skipped_from=3 resumed_at=4"), 1u)
      << log.text();
  EXPECT_EQ(r.frame(3), Times{});  // too late even for the reassembly
  const link::DatagramDelivery delivery = r.shared->delivery();
  EXPECT_EQ(delivery.frames_skipped, 1u);
  EXPECT_EQ(delivery.frames, 5u);
  EXPECT_EQ(delivery.shards, 6u);
  EXPECT_EQ(r.link->latest().delivery, delivery);
}

TEST(DatagramReceiver, KeepsFrameOrderWhenShardsInterleave) {
  Receiving r;
  EXPECT_EQ(r.frame(1), Times{101});
  EXPECT_EQ(r.push(frame_datagram(2, 102, 0, 2)), Times{});
  EXPECT_EQ(r.push(frame_datagram(3, 103, 0, 2)), Times{});
  EXPECT_EQ(r.push(frame_datagram(3, 103, 1, 2)), Times{});
  // Frame 3 completed first, so the reassembly has given up 2; delivery waits for it until three frames wait.
  EXPECT_EQ(r.push(frame_datagram(2, 102, 1, 2)), Times{});
  EXPECT_EQ(r.frame(4), Times{});
  EXPECT_EQ(r.frame(5), (Times{103, 104, 105}));

  // The first completed frame sets where delivery starts: frame 7, completing after 8, is late.
  Receiving late;
  EXPECT_EQ(late.push(frame_datagram(7, 107, 0, 2)), Times{});
  EXPECT_EQ(late.frame(8), Times{108});
  EXPECT_EQ(late.push(frame_datagram(7, 107, 1, 2)), Times{});

  Receiving first_ten;
  EXPECT_EQ(first_ten.frame(10), Times{110});
  EXPECT_EQ(first_ten.frame(9), Times{});
  EXPECT_EQ(first_ten.frame(11), Times{111});
}

TEST(DatagramReceiver, CountsFrameIdsOfWhichNothingArrived) {
  Receiving r;
  r.frame(5);
  r.frame(9);
  EXPECT_EQ(r.shared->delivery().frames_unseen, 3u);
  EXPECT_EQ(r.shared->frame_id_floor.load(), 10u);
}

TEST(DatagramReceiver, DropsAFrameTheStreamHasAlreadyShown) {
  Receiving r;
  r.stream->stream_pts_ms = 105;
  EXPECT_EQ(r.push(frame_datagram(1, 105)), Times{});
  EXPECT_EQ(r.push(frame_datagram(2, 106)), Times{106});
}

TEST(DatagramReceiver, StopsWaitingForFramesAnotherTaskHasSeen) {
  Receiving r;
  EXPECT_EQ(r.frame(1), Times{101});
  EXPECT_EQ(r.frame(3), Times{});
  // A task on another connection got up to frame 5.
  r.shared->frame_id_floor = 6;
  EXPECT_EQ(r.frame(7), Times{107});
}

// The datagrams come through one buffer, as the datagram task hands them over: each packet keeps its own bytes.
TEST(DatagramReceiver, HandsOverTheEarlierAudioPacketFirst) {
  test::CapturedLog log;
  Receiving r;
  std::vector<wire::MediaHostToClient> out;
  Bytes buffer;
  for (const Bytes& datagram : {audio_datagram(8, true), audio_datagram(9, false), Bytes{2, 1}}) {
    buffer.assign(datagram.begin(), datagram.end());
    r.receiver.on_datagram(buffer, out);
  }
  std::ranges::fill(buffer, 0xee);
  ASSERT_EQ(out.size(), 3u);
  std::vector<uint64_t> seqs;
  std::vector<Bytes> bytes;
  for (const auto& message : out) {
    const auto& packet = std::get<wire::AudioPacket>(message);
    seqs.push_back(packet.seq);
    bytes.emplace_back(packet.data.view().begin(), packet.data.view().end());
  }
  EXPECT_EQ(seqs, (std::vector<uint64_t>{7, 8, 9}));
  EXPECT_EQ(bytes, (std::vector<Bytes>{{}, {8}, {9}}));
  EXPECT_EQ(log.count("audio datagram did not decode"), 1u) << log.text();
  EXPECT_EQ(r.shared->delivery().audio_datagrams, 2u);
}

TEST(ApplyFrameFloor, MovesTheFloorAndDropsWhatItPasses) {
  const auto waiting_of = [](std::vector<uint64_t> ids) {
    WaitingFrames waiting;
    for (const uint64_t id : ids) waiting.emplace(id, wire::EncodedPacket{});
    return waiting;
  };
  const auto ids = [](const WaitingFrames& waiting) {
    std::vector<uint64_t> out;
    for (const auto& [id, packet] : waiting) out.push_back(id);
    return out;
  };
  struct Case {
    uint64_t floor;
    std::optional<uint64_t> highest, expect;
    std::vector<uint64_t> waiting;
    std::optional<uint64_t> highest_after, expect_after;
    std::vector<uint64_t> waiting_after;
  };
  const std::vector<Case> cases = {
      {0, std::nullopt, 5, {4, 5}, std::nullopt, 5, {4, 5}},  // nothing has arrived
      {8, 7, 5, {4, 5}, 7, 5, {4, 5}},                        // already there
      {10, std::nullopt, 5, {4, 5, 9, 12}, 9, std::nullopt, {12}},
      {10, std::nullopt, 11, {12}, 9, 11, {12}},  // delivery already waits beyond it
      {10, 3, std::nullopt, {}, 9, std::nullopt, {}},
  };
  for (const Case& row : cases) {
    std::optional<uint64_t> highest = row.highest;
    std::optional<uint64_t> expect = row.expect;
    WaitingFrames waiting = waiting_of(row.waiting);
    apply_frame_floor(row.floor, highest, expect, waiting);
    EXPECT_EQ(highest, row.highest_after) << row.floor;
    EXPECT_EQ(expect, row.expect_after) << row.floor;
    EXPECT_EQ(ids(waiting), row.waiting_after) << row.floor;
  }
}

}  // namespace
}  // namespace tavrel::datagrams
