#include <gtest/gtest.h>

#include "playback/video/viewer_sink.hpp"
#include "unit/playback/video/fixture_streams.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::video {
namespace {

using fixtures::packet_of;

wire::EncodedPacket rle_picture(uint8_t level, uint64_t pts_ms) {
  return packet_of(VideoCodec::Rle, Bytes{0, 8, level}, 2, 1, pts_ms);  // Bgra8, 2 x 1
}

TEST(DecodeForMonitor, PublishesTheNewestPictureAndCounts) {
  const auto window = std::make_shared<FrameSink>();
  const auto stats = std::make_shared<DecodeStats>();
  MonitorSlot slot{{}, window, stats, 3};

  const auto nothing = packet_of(VideoCodec::Rle, Bytes{0, 1}, 2, 1);
  EXPECT_EQ(decode_for_monitor(slot, nothing), 1);  // reason passed on
  EXPECT_TRUE(window->latest_frames.get().empty());
  EXPECT_EQ(stats->bytes_received, 2U);
  EXPECT_EQ(stats->frames_decoded, 0U);

  EXPECT_EQ(decode_for_monitor(slot, rle_picture(10, 5)), kPictureHandedOn);
  EXPECT_EQ(decode_for_monitor(slot, rle_picture(20, 6)), kPictureHandedOn);
  const auto frames = window->latest_frames.get();
  ASSERT_EQ(frames.size(), 1U);
  const auto& latest = std::get<CpuFrame>(frames.at(3).frame);
  EXPECT_EQ(latest.pts_ms, 6U);  // the second replaced the first
  EXPECT_EQ(latest.bytes[0], 20);
  EXPECT_EQ(stats->frames_decoded, 2U);
  EXPECT_EQ(stats->bytes_received, 8U);
  EXPECT_EQ(stats->stages.get().size(), 2U);
  ASSERT_TRUE(stats->stream_format.get());
  EXPECT_EQ(stats->stream_format.get()->codec, VideoCodec::Rle);
  EXPECT_EQ(window->colour_slots.get().at(3), pack_colour(std::nullopt));
}

TEST(DecodeForMonitor, PublishesTheStreamColour) {
  const auto window = std::make_shared<FrameSink>();
  MonitorSlot slot{{}, window, nullptr, 1};
  const auto frames = fixtures::ivf_frames(fixtures::fixture_av1_ivf_bytes());
  ASSERT_EQ(decode_for_monitor(slot, packet_of(VideoCodec::Av1, frames[0], 66, 64)), kPictureHandedOn);
  // The colour of an AV1 stream is known from its first picture on, so the next packet publishes it.
  ASSERT_EQ(decode_for_monitor(slot, packet_of(VideoCodec::Av1, frames[1], 66, 64)), kPictureHandedOn);
  EXPECT_EQ(window->colour_slots.get().at(1), pack_colour(slot.decoder.colour()));
  EXPECT_NE(window->colour_slots.get().at(1)[0], 2);
  // Another monitor's stream keeps its own colour: none described yet.
  MonitorSlot other{{}, window, nullptr, 2};
  ASSERT_EQ(decode_for_monitor(other, packet_of(VideoCodec::Av1, frames[0], 66, 64)), kPictureHandedOn);
  EXPECT_EQ(window->colour_slots.get().at(2), pack_colour(std::nullopt));
  EXPECT_EQ(window->colour_slots.get().at(1), pack_colour(slot.decoder.colour()));
}

TEST(DecodeStats, KeepsABoundedRingOfStageTimes) {
  DecodeStats stats;
  for (uint32_t i = 0; i < DecodeStats::kStageRing + 5; ++i) stats.record_stages({{}, i});
  const auto ring = stats.stages.get();
  ASSERT_EQ(ring.size(), DecodeStats::kStageRing);
  EXPECT_EQ(ring.front().decode_us, 5U);
}

TEST(ViewerVideoSink, SaysWhenAnotherMonitorStreams) {
  const test::CapturedLog log;
  const auto window = std::make_shared<FrameSink>();
  ViewerVideoSink sink(window, nullptr, {});
  auto main = sink.open_monitor(0);
  EXPECT_EQ(log.count("another monitor"), 0U);
  auto other = sink.open_monitor(2);
  EXPECT_EQ(log.count("session: the host is streaming another monitor; opening a window for it"), 1U);
  EXPECT_NE(log.text().find("monitor_id=2"), std::string::npos);
  EXPECT_TRUE(other->decode(rle_picture(1, 1)));
  EXPECT_TRUE(window->latest_frames.get().contains(2));
}

}  // namespace
}  // namespace tavrel::video
