#include "stream/media/decode_backlog.hpp"
#include "stream/media/decode_thread.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::media {
namespace {

const Instant t0 = Instant{} + 1h;

wire::EncodedPacket packet(uint64_t pts, bool keyframe = false, uint16_t monitor = 0,
                           VideoCodec codec = VideoCodec::H264) {
  return {.pts_ms = pts, .keyframe = keyframe, .codec = codec, .monitor_id = monitor};
}

// A channel whose thread never takes anything: full after its capacity.
struct FullChannel {
  DecodeChannel channel{1};
  FullChannel() {
    auto filler = packet(0);
    channel.offer(filler);
  }
};

TEST(DecodeBacklog, WaitsInOrderAndThrowsTheQueueAwayAfterAQuarterSecond) {
  FullChannel full;
  DecodeBacklog backlog;
  EXPECT_EQ(backlog.hand(packet(1), t0, full.channel).fate, Handed::Fate::Held);
  EXPECT_EQ(backlog.hand(packet(2), t0 + 140ms, full.channel).fate, Handed::Fate::Held);
  EXPECT_EQ(backlog.hand(packet(3), t0 + 240ms, full.channel).fate, Handed::Fate::Held);
  EXPECT_EQ(backlog.size(), 3u);

  const Handed behind = backlog.hand(packet(4), t0 + 250ms, full.channel);
  EXPECT_EQ(behind.fate, Handed::Fate::Dropped);
  EXPECT_TRUE(behind.behind);
  EXPECT_EQ(behind.queue, 3u);
  EXPECT_EQ(behind.dropped, 4u);
  ASSERT_TRUE(behind.spoiled);
  EXPECT_EQ(behind.spoiled->monitor, 0);
  EXPECT_TRUE(backlog.empty());
}

TEST(DecodeBacklog, AKeyframeThatMeetsTheRuleIsQueuedAndAsksOnlyForOtherMonitorsItCannotRepair) {
  FullChannel full;
  DecodeBacklog own;
  own.hand(packet(1), t0, full.channel);
  const Handed repaired = own.hand(packet(2, true), t0 + 300ms, full.channel);
  EXPECT_EQ(repaired.fate, Handed::Fate::Held);
  EXPECT_EQ(repaired.dropped, 1u);
  EXPECT_FALSE(repaired.spoiled);  // the keyframe repairs monitor 0 itself
  EXPECT_EQ(own.size(), 1u);

  DecodeBacklog other;
  other.hand(packet(1, false, 1), t0, full.channel);
  other.hand(packet(1, false, 2, VideoCodec::Mjpeg), t0, full.channel);
  const Handed spoiled = other.hand(packet(2, true, 0), t0 + 300ms, full.channel);
  ASSERT_TRUE(spoiled.spoiled);
  EXPECT_EQ(spoiled.spoiled->monitor, 1);  // monitor 1 lost inter-coded pictures

  DecodeBacklog intra;
  intra.hand(packet(1, false, 0, VideoCodec::Rle), t0, full.channel);
  EXPECT_FALSE(intra.hand(packet(2, false, 0, VideoCodec::Rle), t0 + 300ms, full.channel).spoiled);
}

TEST(DecodeBacklog, NeverOvertakesAndFeedsTheOldestFirst) {
  DecodeChannel channel(1);
  DecodeBacklog backlog;
  EXPECT_EQ(backlog.hand(packet(1), t0, channel).fate, Handed::Fate::Sent);
  EXPECT_EQ(backlog.hand(packet(2), t0, channel).fate, Handed::Fate::Held);
  ASSERT_EQ(channel.take()->pts_ms, 1u);
  // Room now, but packet 3 must not pass packet 2.
  EXPECT_EQ(backlog.hand(packet(3), t0, channel).fate, Handed::Fate::Held);
  EXPECT_TRUE(backlog.feed(channel));
  EXPECT_EQ(channel.take()->pts_ms, 2u);
  channel.leave();
  EXPECT_FALSE(backlog.feed(channel));
  EXPECT_EQ(DecodeBacklog().hand(packet(9), t0, channel).fate, Handed::Fate::Closed);
}

// Records what each monitor's decoder was handed.
struct RecordingSink : sinks::VideoSink {
  struct Decoder : sinks::MonitorDecoder {
    explicit Decoder(std::vector<uint64_t>& seen) : seen(seen) {}
    bool decode(const wire::EncodedPacket& packet) override {
      seen.push_back(packet.pts_ms);
      return true;
    }
    std::vector<uint64_t>& seen;
  };
  std::unique_ptr<sinks::MonitorDecoder> open_monitor(uint16_t monitor) override {
    opened.push_back(monitor);
    return std::make_unique<Decoder>(seen);
  }
  std::vector<uint16_t> opened;
  std::vector<uint64_t> seen;
};

TEST(DecoderSlots, HoldsBackAMonitorUntilItsFirstKeyframe) {
  test::CapturedLog log;
  RecordingSink sink;
  std::atomic<uint64_t> waiting = 0;
  DecoderSlots slots(sink, waiting);
  EXPECT_EQ(slots.handle(packet(1)), (DecodeReport{.monitor = 0, .codec = VideoCodec::H264, .waiting = true}));
  EXPECT_EQ(slots.handle(packet(2)).waiting, true);
  EXPECT_EQ(waiting, 1u);  // monitors, not packets
  EXPECT_EQ(slots.handle(packet(3, true)), (DecodeReport{.monitor = 0, .codec = VideoCodec::H264, .picture = true}));
  EXPECT_EQ(waiting, 0u);
  EXPECT_TRUE(slots.handle(packet(4)).picture);
  EXPECT_EQ(log.count("decode: first keyframe for this monitor"), 1u);

  // Intra-only streams decode from their first packet.
  EXPECT_TRUE(slots.handle(packet(5, false, 2, VideoCodec::Rle)).picture);
  EXPECT_EQ(waiting, 0u);
  EXPECT_EQ(sink.opened, (std::vector<uint16_t>{0, 2}));
  EXPECT_EQ(sink.seen, (std::vector<uint64_t>{3, 4, 5}));
}

TEST(DecodeThread, StoppingHandlesWhatWasQueuedThenJoins) {
  auto sink = std::make_shared<RecordingSink>();
  auto [reports, reports_in] = make_channel<DecodeReport>(kUnbounded);
  {
    DecodeThread thread(sink, std::move(reports));
    for (uint64_t pts : {1, 2, 3}) {
      auto next = packet(pts, true);
      while (thread.channel().offer(next) == Offer::Full) std::this_thread::yield();
    }
    thread.stop();
    EXPECT_EQ(sink->seen, (std::vector<uint64_t>{1, 2, 3}));  // joined: nothing is still being written
    auto late = packet(4, true);
    EXPECT_EQ(thread.channel().offer(late), Offer::Closed);
  }
  EXPECT_EQ(reports_in.queued(), 3u);
  EXPECT_TRUE(reports_in.is_finished() || reports_in.queued() == 3u);
}

TEST(DecodeThread, EndsWhenTheLoopStopsReadingReports) {
  auto sink = std::make_shared<RecordingSink>();
  auto [reports, reports_in] = make_channel<DecodeReport>(kUnbounded);
  DecodeThread thread(sink, std::move(reports));
  {
    auto gone = std::move(reports_in);
  }
  auto first = packet(1, true);
  ASSERT_EQ(thread.channel().offer(first), Offer::Sent);
  auto later = packet(2, true);
  while (thread.channel().offer(later) != Offer::Closed) std::this_thread::yield();
}

// A decoder whose picture this computer cannot find the memory for.
struct StarvedSink : sinks::VideoSink {
  struct Decoder : sinks::MonitorDecoder {
    bool decode(const wire::EncodedPacket&) override { throw std::bad_alloc(); }
  };
  std::unique_ptr<sinks::MonitorDecoder> open_monitor(uint16_t) override { return std::make_unique<Decoder>(); }
};

TEST(DecodeThread, APictureWithoutMemoryEndsTheThreadAndNotTheProcess) {
  test::CapturedLog log;
  auto [reports, reports_in] = make_channel<DecodeReport>(kUnbounded);
  DecodeThread thread(std::make_shared<StarvedSink>(), std::move(reports));
  auto first = packet(1, true);
  ASSERT_EQ(thread.channel().offer(first), Offer::Sent);
  auto later = packet(2, true);
  while (thread.channel().offer(later) != Offer::Closed) std::this_thread::yield();
  thread.stop();
  EXPECT_TRUE(thread.ran_out_of_memory());
  EXPECT_EQ(reports_in.queued(), 0u);  // the packet that met it is not reported as decoded or failed
  EXPECT_EQ(log.count("decode: a picture needed more memory than this computer could give"), 1u);
}

}  // namespace
}  // namespace tavrel::media
