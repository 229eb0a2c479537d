#include <gtest/gtest.h>

#include "playback/video/stream_decoder.hpp"
#include "unit/playback/video/fixture_streams.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::video {
namespace {

using fixtures::packet_of;

TEST(StreamDecoder, SoftwareCodecsNeverTouchMediaFoundation) {
  const test::CapturedLog log;
  StreamDecoder decoder;
  const auto vp8 = fixtures::ivf_frames(fixtures::fixture_vp8_ivf_bytes());
  EXPECT_TRUE(decoder.decode(packet_of(VideoCodec::Vp8, vp8[0], 33, 17)));
  EXPECT_TRUE(decoder.decode(packet_of(VideoCodec::Mjpeg, fixtures::fixture_mjpeg_jpg_bytes(), 33, 17)));
  EXPECT_TRUE(decoder.decode(packet_of(VideoCodec::Rle, Bytes{1, 1, 9}, 1, 1)));
  EXPECT_EQ(log.count("h264:"), 0U);
  EXPECT_EQ(log.count("hevc:"), 0U);
}

TEST(StreamDecoder, HevcIsRoutedByItsAnnouncedChroma) {
  const test::CapturedLog log;
  StreamDecoder decoder;
  const ByteView full = fixtures::fixture_yuv444_265_bytes();
  EXPECT_FALSE(decoder.decode(packet_of(VideoCodec::Hevc, full, 64, 64)));
  EXPECT_FALSE(decoder.decode(packet_of(VideoCodec::Hevc, Bytes{0, 0, 1, 0x02, 1, 0xD0}, 64, 64)));
  EXPECT_EQ(log.count("hevc: the stream's colour resolution, from its SPS"), 1U);
  EXPECT_NE(log.text().find("chroma=4:4:4"), std::string::npos);
  // Said once; a packet without parameter sets keeps the stream on the 4:4:4 road.
  EXPECT_EQ(log.count("hevc: the host is sending 4:4:4 and this client cannot decode it"), 1U);
  EXPECT_EQ(log.count("decoder unavailable"), 0U);
}

TEST(StreamDecoder, ADecoderThatCannotOpenIsTriedOnce) {
  // Natively there is no Media Foundation; on Windows this holds for HEVC, which Wine has no transform for.
  const test::CapturedLog log;
  StreamDecoder decoder;
  const ByteView hevc = fixtures::fixture_hdr10_265_bytes();
  for (int i = 0; i < 3; ++i) {
    auto result = decoder.decode(packet_of(VideoCodec::Hevc, hevc, 64, 64));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().reason, 0);
  }
  EXPECT_EQ(log.count("hevc: decoder unavailable despite being advertised"), 1U);
  EXPECT_EQ(log.count("video: the stream's colour description changed"), 1U);
  EXPECT_EQ(decoder.colour(), (StreamColour{9, 16, 9, false}));
}

TEST(StreamDecoder, KeepsTheStreamsHdr10MetadataUntilARestatementLeavesItOut) {
  const test::CapturedLog log;
  StreamDecoder decoder;
  const ByteView with_sei = fixtures::fixture_hdr10_sei_265_bytes();
  for (int i = 0; i < 2; ++i) (void)decoder.decode(packet_of(VideoCodec::Hevc, with_sei, 64, 64));
  ASSERT_TRUE(decoder.hdr10());
  EXPECT_EQ(decoder.hdr10(), hevc_hdr10_metadata(with_sei));
  EXPECT_EQ(log.count("video: the stream's HDR10 static metadata changed codec=Hevc max_nits=1000 min_nits=0.005 "
                      "max_content_nits=1000 max_frame_average_nits=400"),
            1U);
  // A packet without parameter sets restates nothing: the metadata stands.
  (void)decoder.decode(packet_of(VideoCodec::Hevc, Bytes{0, 0, 1, 0x02, 1, 0xD0}, 64, 64));
  EXPECT_TRUE(decoder.hdr10());
  // Parameter sets with no SEI in front of the slices: the stream no longer states any.
  (void)decoder.decode(packet_of(VideoCodec::Hevc, fixtures::fixture_hdr10_265_bytes(), 64, 64));
  EXPECT_FALSE(decoder.hdr10());
  EXPECT_EQ(log.count("video: the stream no longer states HDR10 static metadata codec=Hevc"), 1U);
  (void)decoder.decode(packet_of(VideoCodec::Hevc, fixtures::fixture_hdr10_265_bytes(), 64, 64));
  EXPECT_EQ(log.count("no longer states"), 1U);
}

TEST(StreamDecoder, AnAv1KeyframeRestatesTheMetadataAndADeltaFrameDoesNot) {
  const test::CapturedLog log;
  StreamDecoder decoder;
  const auto meta = fixtures::ivf_frames(fixtures::fixture_hdr10_meta_ivf_bytes());
  const auto plain = fixtures::ivf_frames(fixtures::fixture_av1_ivf_bytes());
  const auto av1 = [](ByteView data, bool keyframe) {
    auto packet = packet_of(VideoCodec::Av1, data, 64, 64);
    packet.keyframe = keyframe;
    return packet;
  };
  (void)decoder.decode(av1(meta[0], true));
  ASSERT_TRUE(decoder.hdr10());
  (void)decoder.decode(av1(plain[1], false));
  EXPECT_TRUE(decoder.hdr10());
  (void)decoder.decode(av1(plain[0], true));
  EXPECT_FALSE(decoder.hdr10());
  EXPECT_EQ(log.count("video: the stream no longer states HDR10 static metadata codec=Av1"), 1U);
}

TEST(StreamDecoder, MetadataWithOnlyLightLevelsNamesOnlyThem) {
  // One prefix SEI unit with a content light level message: MaxCLL 600, MaxFALL 250.
  const Bytes packet{0, 0, 1, 0x4E, 0x01, 144, 4, 0x02, 0x58, 0x00, 0xFA, 0x80};
  ASSERT_TRUE(hevc_hdr10_metadata(packet));
  const test::CapturedLog log;
  StreamDecoder decoder;
  (void)decoder.decode(packet_of(VideoCodec::Hevc, packet, 64, 64));
  EXPECT_NE(log.text().find("video: the stream's HDR10 static metadata changed codec=Hevc max_content_nits=600 "
                            "max_frame_average_nits=250\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tavrel::video
