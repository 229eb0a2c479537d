#include <gmock/gmock.h>

#include "common/base/overloaded.hpp"
#include "stream/sound/jitter_buffer.hpp"
#include "stream/sound/pcm_frame.hpp"

namespace tavrel::sound {
namespace {

wire::AudioPacket packet(uint64_t seq, uint32_t rate = 48000, uint8_t channels = 2) {
  return {.seq = seq, .pts_ms = seq * 20, .sample_rate = rate, .channels = channels};
}

// Every pop until NotReady, as text: "5" for the packet itself, "lost" or "lost+8" for a loss with its follower.
std::string pop_all(JitterBuffer& buffer) {
  std::string popped;
  for (;;) {
    const PopOutcome outcome = buffer.pop();
    if (std::holds_alternative<NotReady>(outcome)) return popped;
    if (!popped.empty()) popped += ' ';
    popped += std::visit(Overloaded{
                             [](const NotReady&) { return std::string(); },
                             [](const NextPacket& next) { return std::to_string(next.packet.seq); },
                             [](const LostPacket& lost) {
                               return lost.follower ? "lost+" + std::to_string(lost.follower->seq) : "lost";
                             },
                         },
                         outcome);
  }
}

TEST(JitterBuffer, ReleasesInOrderAndDeclaresGaps) {
  struct Row {
    const char* name;
    size_t depth;
    std::vector<uint64_t> arrivals;
    std::vector<std::string> released;  // after each arrival
    uint64_t lost, resyncs;
    size_t held;
  };
  const Row rows[] = {
      {"a gap at depth 1 is lost at once, with its follower", 1, {5, 6, 8}, {"5", "6", "lost+8 8"}, 1, 0, 0},
      {"depth 3 puts a reordered packet back", 3, {1, 3, 2, 4, 5}, {"", "", "1", "2", "3"}, 0, 0, 2},
      {"three losses, then a resync skips the rest", 1, {1, 2, 7}, {"1", "2", "lost lost lost 7"}, 3, 1, 0},
      {"depth 0 is depth 1", 0, {1, 3}, {"1", "lost+3 3"}, 1, 0, 0},
  };
  for (const Row& row : rows) {
    JitterBuffer buffer(row.depth);
    std::vector<std::string> released;
    for (const uint64_t seq : row.arrivals) {
      EXPECT_EQ(buffer.push(packet(seq)), PushOutcome::Stored) << row.name;
      released.push_back(pop_all(buffer));
    }
    EXPECT_EQ(released, row.released) << row.name;
    EXPECT_EQ(buffer.counters().lost, row.lost) << row.name;
    EXPECT_EQ(buffer.counters().resyncs, row.resyncs) << row.name;
    EXPECT_EQ(buffer.held(), row.held) << row.name;
  }
}

TEST(JitterBuffer, RefusesDuplicatesAndLatePacketsYetLearnsTheirFormat) {
  JitterBuffer buffer(1);
  EXPECT_EQ(buffer.push(packet(10)), PushOutcome::Stored);
  EXPECT_EQ(buffer.push(packet(10)), PushOutcome::Duplicate);
  EXPECT_EQ(pop_all(buffer), "10");
  EXPECT_EQ(buffer.push(packet(9, 24000, 1)), PushOutcome::Late);
  EXPECT_EQ(buffer.last_format(), (AudioFormatSeen{24000, 1}));
  EXPECT_EQ(buffer.held(), 0u);

  // The loss that follows is concealed in the latest format.
  buffer.push(packet(12));
  buffer.push(packet(13, 16000, 1));
  const PopOutcome lost = buffer.pop();
  ASSERT_TRUE(std::holds_alternative<LostPacket>(lost));
  EXPECT_EQ(std::get<LostPacket>(lost).format, (AudioFormatSeen{16000, 1}));
  EXPECT_EQ(std::get<LostPacket>(lost).follower->seq, 12u);
  EXPECT_EQ(buffer.counters(), (JitterCounters{.stored = 3, .duplicates = 1, .late = 1, .lost = 1, .resyncs = 0}));
}

TEST(JitterBuffer, HoldsAtMostSixtyFourOfTheLowest) {
  JitterBuffer buffer(100);  // never releases
  for (uint64_t seq = 70; seq > 0; --seq) EXPECT_EQ(buffer.push(packet(seq)), PushOutcome::Stored);
  EXPECT_EQ(buffer.held(), 64u);
  EXPECT_EQ(buffer.held_ms(), 1280u);  // 20 ms a packet, as the statistics line shows it
  EXPECT_EQ(buffer.counters().stored, 70u);
  const auto drained = buffer.drain();
  ASSERT_EQ(drained.size(), 64u);
  EXPECT_EQ(drained.front().seq, 1u);
  EXPECT_EQ(drained.back().seq, 64u);
}

TEST(JitterBuffer, DrainHandsOverEverythingAndStartsAfresh) {
  JitterBuffer buffer(3);
  for (uint64_t seq : {4, 2, 3}) buffer.push(packet(seq));
  EXPECT_EQ(pop_all(buffer), "2");
  buffer.push(packet(9));
  std::vector<uint64_t> drained;
  for (const auto& held : buffer.drain()) drained.push_back(held.seq);
  EXPECT_EQ(drained, (std::vector<uint64_t>{3, 4, 9}));
  // Play-out starts again at whatever comes next, even below what was expected before.
  for (uint64_t seq : {1, 2, 3}) EXPECT_EQ(buffer.push(packet(seq)), PushOutcome::Stored);
  EXPECT_EQ(pop_all(buffer), "1");
}

TEST(PcmFrame, ChecksumIsFnv1aOverTheTimeAndTheSamples) {
  EXPECT_EQ(PcmFrame{}.checksum(), 0x9be17165u);  // eight zero bytes
  // pts 1, then the samples 0x0201 and -1 as little-endian bytes.
  const PcmFrame frame{.samples = {0x0201, -1}, .pts_ms = 1};
  uint32_t hash = 2166136261u;
  for (const uint8_t byte : {0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 0xff, 0xff}) hash = (hash ^ byte) * 16777619u;
  EXPECT_EQ(frame.checksum(), hash);
}

}  // namespace
}  // namespace tavrel::sound
