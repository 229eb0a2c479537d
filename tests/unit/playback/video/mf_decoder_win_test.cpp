#include <gtest/gtest.h>

#include <chrono>

#include "common/base/process.hpp"
#include "playback/video/decodable_codecs.hpp"
#include "playback/video/decoder_device_warmup.hpp"
#include "playback/video/mf_decoder.hpp"
#include "playback/video/stream_decoder.hpp"
#include "unit/playback/video/fixture_streams.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::video {
namespace {

using fixtures::packet_of;
using namespace std::chrono_literals;

// Under Wine a Direct3D device runs on a thread of this name, which ends once the device has gone.
constexpr std::string_view kDeviceThread = "wined3d_cs";

// Each test begins with no decoders' device alive, on a platform shown to run a thread for one (Wine does).
class DecodersDevice : public testing::Test {
 protected:
  void SetUp() override {
    release_decoder_device();
    ASSERT_TRUE(wait_for_threads_named(kDeviceThread, 10s)) << "no other device is alive here";
    {
      auto decoder = MfDecoder::open(VideoCodec::H264, {}, nullptr);
      ASSERT_EQ(test::outcome(decoder), "ok");
      ASSERT_TRUE(decoder->hardware());
      if (wait_for_threads_named(kDeviceThread, 0ms)) GTEST_SKIP() << "this Direct3D runs no thread for a device";
    }
    release_decoder_device();
    ASSERT_TRUE(wait_for_threads_named(kDeviceThread, 10s));
  }
};

// A device alive as the process ends has its thread cut down in the middle of the exit, which crashed it now and
// then: the decoders' shared device outlives its decoders until it is let go, and then goes.
TEST_F(DecodersDevice, OutlivesItsDecodersUntilItIsLetGo) {
  {
    auto decoder = MfDecoder::open(VideoCodec::H264, {}, nullptr);
    ASSERT_EQ(test::outcome(decoder), "ok");
    ASSERT_TRUE(decoder->hardware());
  }
  EXPECT_FALSE(wait_for_threads_named(kDeviceThread, 100ms)) << "kept for the next decoder";
  release_decoder_device();
  EXPECT_TRUE(wait_for_threads_named(kDeviceThread, 10s));
}

TEST(MfDecoder, DecodesH264AsFfmpegDoes) {
  const test::CapturedLog log;
  auto decoder = MfDecoder::open(VideoCodec::H264, {}, nullptr);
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

// The first picture of the fixture as a smaller, odd-sized picture's would be: its top-left corner.
Bytes cropped_reference(uint32_t width, uint32_t height) {
  const ByteView full = fixtures::fixture_h264_nv12_bytes();
  Bytes out;
  for (uint32_t row = 0; row < height; ++row) append(out, full.subspan(row * 64, width));
  const uint32_t pairs = (width + 1) / 2;
  for (uint32_t row = 0; row < (height + 1) / 2; ++row) append(out, full.subspan(64 * 48 + row * 64, 2 * pairs));
  return out;
}

TEST(MfDecoder, AnOddAnnouncedSizeIsShownWholeWithItsLastChroma) {
  auto decoder = MfDecoder::open(VideoCodec::H264, {}, nullptr);
  ASSERT_TRUE(decoder);
  const auto packets = fixtures::access_units(fixtures::fixture_h264_264_bytes());
  std::optional<CpuFrame> first;
  for (size_t i = 0; i < 6 && !first; ++i) {
    auto decoded = decoder->decode(packet_of(VideoCodec::H264, packets[std::min<size_t>(i, 2)], 63, 47));
    if (decoded) first = std::get<CpuFrame>(*decoded);
  }
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 63U);
  EXPECT_EQ(first->height, 47U);
  EXPECT_EQ(first->bytes.size(), 63U * 47 + 2 * 32 * 24);
  EXPECT_LE(fixtures::largest_difference(first->bytes, cropped_reference(63, 47)), 2U);
}

TEST(StreamDecoder, OpensMediaFoundationForH264Once) {
  const test::CapturedLog log;
  StreamDecoder decoder;
  size_t pictures = 0;
  for (ByteView packet : fixtures::access_units(fixtures::fixture_h264_264_bytes())) {
    pictures += decoder.decode(packet_of(VideoCodec::H264, packet, 64, 48)) ? 1 : 0;
  }
  EXPECT_GT(pictures, 0U);
  EXPECT_EQ(log.count("h264: Media Foundation decoder ready ("), 1U);
  EXPECT_EQ(decoder.colour(), std::nullopt);  // its packets begin with a delimiter, not with parameter sets
}

TEST(MfDecoder, ForcingSoftwareGivesTheTransformNoDevice) {
  const test::CapturedLog log;
  auto decoder = MfDecoder::open(VideoCodec::H264, {.h264_force_software = true}, nullptr);
  ASSERT_EQ(test::outcome(decoder), "ok");
  EXPECT_FALSE(decoder->hardware());
  EXPECT_EQ(log.count("h264: decoder is not D3D11-aware; decoding on the CPU"), 1U);
}

TEST(MfDecoder, AnUndecodableProfileLatches) {
  const test::CapturedLog log;
  auto decoder = MfDecoder::open(VideoCodec::H264, {}, nullptr);
  ASSERT_TRUE(decoder);
  const Bytes high444{0, 0, 1, 0x67, 244, 0, 51, 0, 0, 0};
  EXPECT_FALSE(decoder->decode(packet_of(VideoCodec::H264, high444, 64, 48)));
  const auto packets = fixtures::access_units(fixtures::fixture_h264_264_bytes());
  EXPECT_FALSE(decoder->decode(packet_of(VideoCodec::H264, packets[0], 64, 48)));
  EXPECT_EQ(log.count("High 4:4:4 Predictive) cannot be decoded by Media Foundation"), 1U);
}

TEST(MfDecoder, GarbageLosesOnlyItsOwnPictures) {
  auto decoder = MfDecoder::open(VideoCodec::H264, {}, nullptr);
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

TEST(MfDecoder, AStreamJoinedAfterItsKeyframeWaitsForTheNext) {
  auto decoder = MfDecoder::open(VideoCodec::H264, {}, nullptr);
  ASSERT_TRUE(decoder);
  const auto packets = fixtures::access_units(fixtures::fixture_h264_264_bytes());
  EXPECT_FALSE(decoder->decode(packet_of(VideoCodec::H264, packets[1], 64, 48)));
  EXPECT_FALSE(decoder->decode(packet_of(VideoCodec::H264, packets[2], 64, 48)));
  size_t pictures = 0;
  for (int again = 0; again < 4; ++again)
    pictures += decoder->decode(packet_of(VideoCodec::H264, packets[0], 64, 48)) ? 1 : 0;
  EXPECT_GT(pictures, 0U);
}

TEST(DecodableCodecs, OffersWhatOpensHere) {
  // Wine has an H.264 transform and no HEVC one: the probe's failure is the truth there.
  EXPECT_EQ(test::outcome(MfDecoder::open(VideoCodec::Hevc, {}, nullptr)),
            "no hardware HEVC decoder on this machine. Windows does not ship one; it comes with the HEVC Video "
            "Extensions package");
  EXPECT_EQ(test::outcome(MfDecoder::open(VideoCodec::Vp8, {}, nullptr)), "no Media Foundation decoder for Vp8");
  EXPECT_EQ(decodable_codecs({}), (std::vector<CodecSupport>{{VideoCodec::H264, CodecTier::Hardware},
                                                             {VideoCodec::Vp8, CodecTier::Software},
                                                             {VideoCodec::Av1, CodecTier::Software},
                                                             {VideoCodec::Mjpeg, CodecTier::Software}}));
}

// Whether a decoder opens is asked without the decoders' device, which a cold process takes long to make: the
// window makes it ahead, on a thread of its own, for the session's first decoder.
TEST_F(DecodersDevice, IsNotMadeToAskWhatOpensAndIsMadeAhead) {
  EXPECT_TRUE(MfDecoder::opens(VideoCodec::H264, {}));
  EXPECT_FALSE(MfDecoder::opens(VideoCodec::Vp8, {}));
  EXPECT_EQ(decodable_codecs({}).front(), (CodecSupport{VideoCodec::H264, CodecTier::Hardware}));
  EXPECT_TRUE(wait_for_threads_named(kDeviceThread, 0ms)) << "asking made a device";
  prepare_decoder_device({.h264_force_software = true});
  EXPECT_TRUE(wait_for_threads_named(kDeviceThread, 0ms)) << "a device for decoders that stay on the CPU";
  {
    DecoderDeviceWarmup warmup;
    warmup.begin({});
    warmup.begin({});
  }
  EXPECT_FALSE(wait_for_threads_named(kDeviceThread, 0ms)) << "the warm-up made no device";
  {
    auto decoder = MfDecoder::open(VideoCodec::H264, {}, nullptr);
    ASSERT_EQ(test::outcome(decoder), "ok");
    EXPECT_TRUE(decoder->hardware()) << "the decoder took the device made ahead";
  }
  release_decoder_device();
  EXPECT_TRUE(wait_for_threads_named(kDeviceThread, 10s)) << "one device was made, and it is gone";
}

}  // namespace
}  // namespace tavrel::video
