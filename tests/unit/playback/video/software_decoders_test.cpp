#include <gtest/gtest.h>

#include <random>

#include "playback/video/rle.hpp"
#include "playback/video/software_decoders.hpp"
#include "unit/playback/video/fixture_streams.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::video {
namespace {

using fixtures::packet_of;

struct Stream {
  VideoCodec codec;
  std::vector<ByteView> frames;
  ByteView expected;  // ffmpeg's decode, as Nv12, picture after picture
  uint32_t width;
  uint32_t height;
};

std::vector<Stream> streams() {
  return {{VideoCodec::Vp8, fixtures::ivf_frames(fixtures::fixture_vp8_ivf_bytes()), fixtures::fixture_vp8_nv12_bytes(),
           33, 17},
          {VideoCodec::Av1, fixtures::ivf_frames(fixtures::fixture_av1_ivf_bytes()), fixtures::fixture_av1_nv12_bytes(),
           66, 64}};
}

TEST(SoftwareDecoders, DecodeAsFfmpegDoes) {
  for (const Stream& stream : streams()) {
    SCOPED_TRACE(debug_name(stream.codec));
    ASSERT_EQ(stream.frames.size(), 3U);
    const uint64_t size = *frame_bytes(FrameFormat::Nv12, stream.width, stream.height);
    ASSERT_EQ(stream.expected.size(), 3 * size);
    SoftwareDecoders decoders;
    for (size_t i = 0; i < stream.frames.size(); ++i) {
      auto decoded = decoders.decode(packet_of(stream.codec, stream.frames[i], stream.width, stream.height, 10 + i));
      ASSERT_TRUE(decoded) << "picture " << i;
      const auto& frame = std::get<CpuFrame>(*decoded);
      EXPECT_EQ(frame.format, FrameFormat::Nv12);
      EXPECT_EQ(frame.pts_ms, 10 + i);
      EXPECT_EQ(frame.width, stream.width);
      EXPECT_EQ(frame.height, stream.height);
      EXPECT_LE(fixtures::largest_difference(frame.bytes, stream.expected.subspan(i * size, size)), 2U)
          << "picture " << i;
    }
  }
}

TEST(SoftwareDecoders, TenBitAv1AsFfmpegDoes) {
  const auto frames = fixtures::ivf_frames(fixtures::fixture_av1_10bit_ivf_bytes());
  ASSERT_EQ(frames.size(), 1U);
  auto decoded = SoftwareDecoders().decode(packet_of(VideoCodec::Av1, frames[0], 66, 64));
  ASSERT_TRUE(decoded);
  const auto& frame = std::get<CpuFrame>(*decoded);
  EXPECT_EQ(frame.format, FrameFormat::P010);
  const ByteView expected = fixtures::fixture_av1_10bit_p010_bytes();
  ASSERT_EQ(frame.bytes.size(), expected.size());
  uint32_t most = 0;
  for (size_t i = 0; i < expected.size(); i += 2) {
    const int ours = load_le<uint16_t>(&frame.bytes[i]) >> 6;
    const int theirs = load_le<uint16_t>(&expected[i]) >> 6;
    most = std::max<uint32_t>(most, static_cast<uint32_t>(std::abs(ours - theirs)));
  }
  EXPECT_LE(most, 2U);
}

TEST(SoftwareDecoders, Av1TellsTheStreamColourFromItsPictures) {
  SoftwareDecoders decoders;
  EXPECT_EQ(decoders.av1_colour(), std::nullopt);
  const auto frames = fixtures::ivf_frames(fixtures::fixture_av1_ivf_bytes());
  ASSERT_TRUE(decoders.decode(packet_of(VideoCodec::Av1, frames[0], 66, 64)));
  ASSERT_TRUE(decoders.av1_colour());
  EXPECT_FALSE(decoders.av1_colour()->full_range);
}

TEST(SoftwareDecoders, Vp8WaitsForItsFirstKeyframe) {
  const tavrel::test::CapturedLog log;
  const auto frames = fixtures::ivf_frames(fixtures::fixture_vp8_ivf_bytes());
  SoftwareDecoders decoders;
  auto first = decoders.decode(packet_of(VideoCodec::Vp8, frames[1], 33, 17));
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().reason, 0);
  EXPECT_EQ(log.count("vp8: no keyframe yet -- discarding frames until one arrives"), 1U);
  EXPECT_TRUE(decoders.decode(packet_of(VideoCodec::Vp8, frames[0], 33, 17)));
  EXPECT_TRUE(decoders.decode(packet_of(VideoCodec::Vp8, frames[1], 33, 17)));
  EXPECT_EQ(log.count("vp8: first frame decoded (libvpx)"), 1U);
}

TEST(SoftwareDecoders, Av1WithoutAKeyframeGivesNothing) {
  const auto frames = fixtures::ivf_frames(fixtures::fixture_av1_ivf_bytes());
  SoftwareDecoders decoders;
  EXPECT_FALSE(decoders.decode(packet_of(VideoCodec::Av1, frames[1], 66, 64)));
  EXPECT_FALSE(decoders.decode(packet_of(VideoCodec::Av1, frames[2], 66, 64)));
  EXPECT_TRUE(decoders.decode(packet_of(VideoCodec::Av1, frames[0], 66, 64)));
}

TEST(SoftwareDecoders, MjpegMatchesFfmpegAtAnOddSize) {
  auto decoded = SoftwareDecoders().decode(packet_of(VideoCodec::Mjpeg, fixtures::fixture_mjpeg_jpg_bytes(), 33, 17));
  ASSERT_TRUE(decoded);
  const auto& frame = std::get<CpuFrame>(*decoded);
  ASSERT_EQ(frame.format, FrameFormat::Bgra8);
  // ffmpeg gave RGBA; the two libraries' transforms and colour conversions round a little differently.
  Bytes rgba = frame.bytes;
  for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  EXPECT_LE(fixtures::largest_difference(rgba, fixtures::fixture_mjpeg_rgba_bytes()), 3U);
}

TEST(SoftwareDecoders, MjpegOfAnotherSizeThanAnnouncedIsRefused) {
  EXPECT_FALSE(SoftwareDecoders().decode(packet_of(VideoCodec::Mjpeg, fixtures::fixture_mjpeg_jpg_bytes(), 33, 18)));
}

// A header whose picture is larger than an 8K screen and some is refused before the decoder sizes anything for it:
// the fixtures' own headers, patched to claim 8200 x 8200.
TEST(SoftwareDecoders, AHeaderClaimingAHugePictureIsRefused) {
  test::CapturedLog log;
  Bytes jpeg(fixtures::fixture_mjpeg_jpg_bytes().begin(), fixtures::fixture_mjpeg_jpg_bytes().end());
  const auto frame = std::ranges::search(jpeg, Bytes{0xFF, 0xC0});  // its baseline frame header
  ASSERT_FALSE(frame.empty());
  const size_t sizes = static_cast<size_t>(frame.begin() - jpeg.begin()) + 5;  // height, then width, big-endian
  for (size_t at : {sizes, sizes + 2}) jpeg[at] = 0x20, jpeg[at + 1] = 0x08;
  EXPECT_FALSE(SoftwareDecoders().decode(packet_of(VideoCodec::Mjpeg, jpeg, 8200, 8200)));

  const std::vector<ByteView> frames = fixtures::ivf_frames(fixtures::fixture_vp8_ivf_bytes());
  Bytes keyframe(frames[0].begin(), frames[0].end());
  ASSERT_EQ(keyframe[3], 0x9D);                                           // the start code after the frame tag
  for (size_t at : {6, 8}) keyframe[at] = 0x08, keyframe[at + 1] = 0x20;  // 14 bits of size, little-endian
  SoftwareDecoders decoders;
  EXPECT_FALSE(decoders.decode(packet_of(VideoCodec::Vp8, keyframe, 8200, 8200)));
  EXPECT_EQ(log.count("vp8: refusing a keyframe larger than this client decodes width=8200 height=8200"), 1u)
      << log.text();
  EXPECT_TRUE(decoders.decode(packet_of(VideoCodec::Vp8, frames[0], 33, 17)));
}

TEST(SoftwareDecoders, GarbageIsRefusedByEveryDecoder) {
  std::mt19937 random(7);
  for (VideoCodec codec : {VideoCodec::Vp8, VideoCodec::Av1, VideoCodec::Mjpeg, VideoCodec::Rle, VideoCodec::Qoi}) {
    SCOPED_TRACE(debug_name(codec));
    SoftwareDecoders decoders;
    for (int round = 0; round < 20; ++round) {
      Bytes garbage(1 + random() % 2000);
      for (uint8_t& byte : garbage) byte = static_cast<uint8_t>(random());
      garbage[0] |= 0x80;  // so that RLE does not find a format either
      EXPECT_FALSE(decoders.decode(packet_of(codec, garbage, 1920, 1080)));
    }
  }
}

TEST(Rle, ExpandsWhatFitsThePictureExactly) {
  struct Row {
    std::vector<uint8_t> data;
    uint32_t width;
    uint32_t height;
    std::optional<size_t> picture_bytes;  // none: refused
    uint8_t reason;
  };
  const Row rows[] = {
      {{1, 8, 16}, 4, 2, 8, 0},                      // Nv12 carries its luma plane only
      {{1, 8, 16, 4, 128}, 4, 2, {}, 0},             // longer than the picture
      {{0}, 0, 0, 0, 0},                             // an empty Bgra8 picture
      {{5, 1, 1}, 1, 1, {}, 0},                      // no such format
      {{0, 4}, 1, 1, {}, 1},                         // half a pair
      {{}, 1, 1, {}, 1},                             // nothing at all
      {{3, 255, 9, 255, 9, 33, 9}, 181, 1, 543, 0},  // Nv24: three bytes a pixel
  };
  for (const Row& row : rows) {
    auto decoded = decode_rle(packet_of(VideoCodec::Rle, row.data, row.width, row.height));
    if (row.picture_bytes) {
      ASSERT_TRUE(decoded) << row.data.size();
      const auto& frame = std::get<CpuFrame>(*decoded);
      EXPECT_EQ(frame.bytes.size(), *row.picture_bytes);
      EXPECT_EQ(static_cast<uint8_t>(frame.format), row.data[0]);
    } else {
      ASSERT_FALSE(decoded) << row.data.size();
      EXPECT_EQ(decoded.error().reason, row.reason);
    }
  }
}

TEST(Rle, AHugeClaimIsRefusedBeforeAnythingIsExpanded) {
  // 64 MiB of pairs expand to 16 GiB at most, which a picture of 2^32-1 squared does not match; nothing is made.
  Bytes data(1 + 2 * 1024 * 1024, 255);
  data[0] = 0;
  EXPECT_FALSE(decode_rle(packet_of(VideoCodec::Rle, data, UINT32_MAX, UINT32_MAX)));
  // The same pairs claiming exactly their own expansion are honoured only at the right size: 255 pixels short.
  EXPECT_FALSE(decode_rle(packet_of(VideoCodec::Rle, data, 1024 * 255, 1024)));
}

TEST(Rle, APictureLargerThanAnEightKScreenAndSomeIsRefusedThoughItsRunsAddUp) {
  // Nv12 expands a byte a pixel: 8192 x 8192 is the largest picture taken, one row more is too many.
  const auto runs_for = [](uint64_t pixels) {
    Bytes data{1};
    for (; pixels >= 255; pixels -= 255) data.insert(data.end(), {255, 16});
    if (pixels != 0) data.insert(data.end(), {static_cast<uint8_t>(pixels), 16});
    return data;
  };
  EXPECT_TRUE(decode_rle(packet_of(VideoCodec::Rle, runs_for(8192 * 8192), 8192, 8192)));
  EXPECT_FALSE(decode_rle(packet_of(VideoCodec::Rle, runs_for(8192 * 8193), 8192, 8193)));
  EXPECT_FALSE(decode_rle(packet_of(VideoCodec::Rle, runs_for(8192 * 8193), 8193, 8192)));
}

TEST(Rle, QoiAndUnknownCodecsAreJudgedAsRle) {
  EXPECT_FALSE(SoftwareDecoders().decode(packet_of(VideoCodec::Qoi, Bytes{9, 1, 1}, 1, 1)));
  EXPECT_TRUE(SoftwareDecoders().decode(packet_of(VideoCodec::Qoi, Bytes{0, 4, 7}, 1, 1)));
}

}  // namespace
}  // namespace tavrel::video
