#include <gtest/gtest.h>

#include "playback/video/decodable_codecs.hpp"
#include "playback/video/mf_decoder.hpp"
#include "unit/playback/video/fixture_streams.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::video {
namespace {

using fixtures::packet_of;

TEST(MfDecoder, DecodesH264AsFfmpegDoes) {
  const test::CapturedLog log;
  auto decoder = MfDecoder::open(VideoCodec::H264);
  ASSERT_EQ(test::outcome(decoder), "ok");
  const auto packets = fixtures::access_units(fixtures::fixture_h264_264_bytes());
  ASSERT_EQ(packets.size(), 3U);
  const ByteView expected = fixtures::fixture_h264_nv12_bytes();
  const uint64_t size = *frame_bytes(FrameFormat::Nv12, 64, 48);

  // A transform may hold pictures back; whatever comes out is, in order, ffmpeg's pictures.
  std::vector<CpuFrame> pictures;
  for (size_t i = 0; i < packets.size() + 4; ++i) {
    const ByteView data = packets[std::min(i, packets.size() - 1)];
    auto decoded = decoder->decode(packet_of(VideoCodec::H264, data, 64, 48, 1 + i));
    if (decoded) pictures.push_back(std::get<CpuFrame>(*decoded));
  }
  ASSERT_GE(pictures.size(), 3U) << log.text();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pictures[i].format, FrameFormat::Nv12);
    EXPECT_EQ(pictures[i].width, 64U);
    EXPECT_EQ(pictures[i].height, 48U);
    EXPECT_LE(fixtures::largest_difference(pictures[i].bytes, expected.subspan(i * size, size)), 2U) << i;
  }
  EXPECT_EQ(log.count("h264: stream is High 4:2:0 (profile_idc=100, level "), 1U);
}

TEST(MfDecoder, ForcingSoftwareGivesTheTransformNoDevice) {
  const test::ScopedVariable force("TAVREL_H264_FORCE_SOFTWARE", "0");
  const test::CapturedLog log;
  auto decoder = MfDecoder::open(VideoCodec::H264);
  ASSERT_EQ(test::outcome(decoder), "ok");
  EXPECT_FALSE(decoder->hardware());
  EXPECT_EQ(log.count("h264: decoder is not D3D11-aware; decoding on the CPU"), 1U);
}

TEST(MfDecoder, AnUndecodableProfileLatches) {
  const test::CapturedLog log;
  auto decoder = MfDecoder::open(VideoCodec::H264);
  ASSERT_TRUE(decoder);
  const Bytes high444{0, 0, 1, 0x67, 244, 0, 51, 0, 0, 0};
  EXPECT_FALSE(decoder->decode(packet_of(VideoCodec::H264, high444, 64, 48)));
  const auto packets = fixtures::access_units(fixtures::fixture_h264_264_bytes());
  EXPECT_FALSE(decoder->decode(packet_of(VideoCodec::H264, packets[0], 64, 48)));
  EXPECT_EQ(log.count("High 4:4:4 Predictive) cannot be decoded by Media Foundation"), 1U);
}

TEST(MfDecoder, GarbageLosesOnlyItsOwnPictures) {
  auto decoder = MfDecoder::open(VideoCodec::H264);
  ASSERT_TRUE(decoder);
  Bytes garbage(3000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7919 % 251);
  garbage[2] = 1;  // behind a start code, so that the transform looks at it
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(decoder->decode(packet_of(VideoCodec::H264, garbage, 64, 48)));
  size_t pictures = 0;
  for (ByteView packet : fixtures::access_units(fixtures::fixture_h264_264_bytes())) {
    for (int again = 0; again < 3; ++again)
      pictures += decoder->decode(packet_of(VideoCodec::H264, packet, 64, 48)) ? 1 : 0;
  }
  EXPECT_GT(pictures, 0U);
}

TEST(DecodableCodecs, OffersWhatOpensHere) {
  // Wine has an H.264 transform and no HEVC one.
  EXPECT_FALSE(MfDecoder::open(VideoCodec::Hevc));
  EXPECT_EQ(decodable_codecs(), (std::vector<CodecSupport>{{VideoCodec::H264, CodecTier::Hardware},
                                                           {VideoCodec::Vp8, CodecTier::Software},
                                                           {VideoCodec::Av1, CodecTier::Software},
                                                           {VideoCodec::Mjpeg, CodecTier::Software}}));
}

}  // namespace
}  // namespace tavrel::video
