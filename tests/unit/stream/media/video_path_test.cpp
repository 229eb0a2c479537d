#include "stream/media/video_path.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::media {
namespace {

const Instant t0 = Instant{} + 1h;

wire::EncodedPacket packet(uint64_t pts, bool keyframe = false, uint16_t monitor = 0,
                           VideoCodec codec = VideoCodec::H264) {
  return {.pts_ms = pts, .keyframe = keyframe, .codec = codec, .data = SharedBytes(Bytes(100)), .monitor_id = monitor};
}

std::vector<size_t> indices(const std::vector<wire::MediaClientToHost>& messages) {
  std::vector<size_t> out;
  for (const auto& message : messages) out.push_back(message.index());
  return out;
}

class Video : public testing::Test {
 protected:
  SessionSummary summary_;
  VideoPath video_{{.monitors = {{.monitor_id = 0}, {.monitor_id = 1}}, .offered = {VideoCodec::H264}}, summary_, t0};
  DecodeChannel channel_{1};
  test::CapturedLog log_;
};

TEST_F(Video, DropsUnadvertisedMonitorsAndLatePackets) {
  EXPECT_TRUE(video_.on_packet(packet(1, false, 5), t0, channel_, 0).send.empty());
  (void)video_.on_packet(packet(2, false, 5), t0, channel_, 0);
  EXPECT_EQ(summary_.unadvertised, 2u);
  EXPECT_EQ(log_.count("monitor it did not advertise"), 1u);

  (void)video_.on_packet(packet(10, true), t0, channel_, 0);
  const auto late = video_.on_packet(packet(10), t0, channel_, 0);
  EXPECT_EQ(indices(late.send), std::vector<size_t>{5});  // RequestKeyframe, reason arrived_late
  EXPECT_EQ(summary_.late, 1u);
  EXPECT_EQ(summary_.keyframes_asked, 1u);
}

TEST_F(Video, OnlyTakenMonitorsAndAnOfferedTestCodecReachTheDecoder) {
  struct Case {
    wire::EncodedPacket packet;
    bool decoded;
  };
  const Case cases[] = {
      {packet(1, true, 0), true},
      {packet(2, true, 1), true},
      {packet(3, true, 4), false},                    // past the monitors that were taken
      {packet(4, true, 0, VideoCodec::Rle), false},   // the test codec, never offered here
      {packet(5, true, 0, VideoCodec::Qoi), false},   // no decoder of its own: it would go to the test codec's
      {packet(6, true, 1, VideoCodec::Mjpeg), true},  // a decoder of its own, which checks what it is given
  };
  DecodeChannel channel(16);
  for (const Case& each : cases) {
    SCOPED_TRACE(each.packet.pts_ms);
    const VideoActions actions = video_.on_packet(each.packet, t0, channel, 0);
    EXPECT_EQ(actions.placed, each.decoded);
    EXPECT_EQ(actions.reached_decoding, each.decoded);
  }
  EXPECT_EQ(summary_.unadvertised, 1u);
  EXPECT_EQ(summary_.unoffered, 2u);
  EXPECT_EQ(log_.count("video: the host is sending a codec this client did not offer"), 1u);
  std::vector<uint64_t> handed;
  channel.close();
  while (auto taken = channel.take()) handed.push_back(taken->pts_ms);
  EXPECT_EQ(handed, (std::vector<uint64_t>{1, 2, 6}));

  SessionSummary summary;
  VideoPath rle_offered({.offered = {VideoCodec::Rle}}, summary, t0);
  EXPECT_TRUE(rle_offered.on_packet(packet(1, true, 0, VideoCodec::Rle), t0, channel, 0).reached_decoding);
}

TEST_F(Video, ABackedUpDecoderLosesTheQueueAndTheHostIsAskedAndCapped) {
  (void)video_.on_packet(packet(1, true), t0, channel_, 0);  // fills the channel of one
  (void)video_.on_packet(packet(2), t0 + 10ms, channel_, 0);
  EXPECT_TRUE(video_.holding());
  const auto behind = video_.on_packet(packet(3), t0 + 300ms, channel_, 0);
  EXPECT_EQ(indices(behind.send), std::vector<size_t>{5});
  EXPECT_EQ(summary_.backlog_dropped, 2u);
  EXPECT_FALSE(video_.holding());
  EXPECT_EQ(log_.count("video: the decoder is slower than frames are arriving"), 1u);

  // The window closes a second on: drops in it lower the ceiling, and the host hears the lower of it and the cap.
  EXPECT_EQ(video_.set_window_cap(30).fps, 30u);
  const auto closed = video_.on_packet(packet(4), t0 + 1100ms, channel_, 0);
  EXPECT_EQ(indices(closed.send), std::vector<size_t>{9});  // MaxFrameRate
  EXPECT_EQ(video_.decoder_ceiling(), 10u);                 // nothing decoded in that second
  EXPECT_EQ(std::get<wire::MaxFrameRate>(closed.send[0]).fps, 10u);
  EXPECT_EQ(log_.count("client video: decoded per second"), 1u);
}

TEST_F(Video, ReportsCountPicturesAndAskAboutFailures) {
  EXPECT_EQ(video_.on_report({.monitor = 0, .codec = VideoCodec::H264, .picture = true}, t0), std::nullopt);
  EXPECT_EQ(summary_.decoded, 1u);
  EXPECT_TRUE(video_.on_report({.monitor = 0, .codec = VideoCodec::H264}, t0));
  EXPECT_EQ(video_.on_report({.monitor = 0, .codec = VideoCodec::H264}, t0 + 400ms), std::nullopt);
  EXPECT_EQ(video_.on_report({.monitor = 0, .codec = VideoCodec::Mjpeg}, t0 + 2s), std::nullopt);
  EXPECT_EQ(summary_.decode_failures, 3u);
  EXPECT_TRUE(video_.on_tick(t0 + 1s, 0));  // the unanswered request, again
}

// Every whole picture that goes no further is counted for the window: one of a monitor it cannot place, a late
// one, those the backlog rule throws away, and those the decoder gave no picture for, waiting for a keyframe or
// failing; not one that is decoded, nor one still queued.
TEST(VideoPathLosses, EveryWholePictureThatGoesNoFurtherIsCounted) {
  test::CapturedLog log;
  SessionSummary summary;
  const auto lost = std::make_shared<std::atomic<uint64_t>>(0);
  VideoPath video({.monitors = {{.monitor_id = 0}}, .offered = {VideoCodec::H264}, .lost = lost}, summary, t0);
  DecodeChannel channel(1);
  (void)video.on_packet(packet(1, false, 3), t0, channel, 0);
  EXPECT_EQ(*lost, 1u) << "a monitor it did not advertise";
  (void)video.on_packet(packet(10, true), t0, channel, 0);  // into the channel
  (void)video.on_packet(packet(10), t0, channel, 0);
  EXPECT_EQ(*lost, 2u) << "late";
  (void)video.on_packet(packet(11), t0 + 10ms, channel, 0);
  (void)video.on_packet(packet(12), t0 + 20ms, channel, 0);
  EXPECT_EQ(*lost, 2u) << "queued behind the full channel";
  (void)video.on_packet(packet(13), t0 + 300ms, channel, 0);
  EXPECT_EQ(*lost, 5u) << "the two that waited and this one";
  (void)video.on_report({.monitor = 0, .codec = VideoCodec::H264, .picture = true}, t0 + 300ms);
  EXPECT_EQ(*lost, 5u);
  (void)video.on_report({.monitor = 0, .codec = VideoCodec::H264, .waiting = true}, t0 + 300ms);
  (void)video.on_report({.monitor = 0, .codec = VideoCodec::H264}, t0 + 300ms);
  EXPECT_EQ(*lost, 7u);
}

TEST(VideoPathDatagrams, AFrameTheDatagramsLostAsksForAKeyframe) {
  test::CapturedLog log;
  SessionSummary summary;
  DatagramLosses losses;
  VideoPath video({.offered = {VideoCodec::H264}, .datagram_losses = [&] { return losses; }}, summary, t0);
  DecodeChannel channel(8);
  EXPECT_TRUE(video.on_packet(packet(1, true), t0, channel, 0).send.empty());
  losses.never_arrived = 1;
  EXPECT_EQ(indices(video.on_packet(packet(2), t0, channel, 0).send), std::vector<size_t>{5});
  EXPECT_EQ(log.count("reason=never_arrived"), 1u) << log.text();
  // The gate holds the next reason back for a second; a keyframe opens it, but asks for nothing itself.
  losses.abandoned = 1;
  EXPECT_TRUE(video.on_packet(packet(3), t0 + 100ms, channel, 0).send.empty());
  losses.abandoned = 2;
  EXPECT_TRUE(video.on_packet(packet(4, true), t0 + 200ms, channel, 0).send.empty());
  losses.abandoned = 3;
  EXPECT_EQ(indices(video.on_packet(packet(5), t0 + 300ms, channel, 0).send), std::vector<size_t>{5});
  EXPECT_EQ(log.count("reason=abandoned"), 1u) << log.text();
}

}  // namespace
}  // namespace tavrel::media
