#include <gtest/gtest.h>

#include <set>

#include "playback/video/annex_b.hpp"
#include "playback/video/dxva_decoder_win.hpp"
#include "standins/d3d11video/d3d11_video_standin.h"
#include "unit/playback/video/fixture_streams.hpp"
#include "unit/support/surroundings.hpp"

// The decoder against a video device that keeps what it is handed: the picture parameters, buffers and calls
// that reach it from real x265 streams, and the pictures it gives back.
namespace tavrel::video::dxva {
namespace {

using fixtures::packet_of;

constexpr uint32_t kWidth = 96, kHeight = 64;

// The stream's pictures, each with the parameter sets before it, as a host sends them.
std::vector<Bytes> pictures_of(ByteView stream) {
  std::vector<Bytes> pictures;
  Bytes current;
  bool has_slice = false;
  for (ByteView unit : annexb::split_nal_units(stream)) {
    const uint8_t type = unit[0] >> 1 & 0x3F;
    const bool starts_picture = type < 32 ? (unit[2] & 0x80) != 0 : type <= 34;
    if (starts_picture && has_slice) {
      pictures.push_back(std::move(current));
      current.clear();
      has_slice = false;
    }
    append(current, Bytes{0, 0, 0, 1});
    append(current, unit);
    has_slice = has_slice || type < 32;
  }
  if (has_slice) pictures.push_back(std::move(current));
  return pictures;
}

wire::EncodedPacket packet(const Bytes& picture, uint64_t pts_ms = 1) {
  return packet_of(VideoCodec::Hevc, picture, kWidth, kHeight, pts_ms);
}

int32_t poc_of(const StandinFrame& frame) {
  return static_cast<int32_t>(load_le<uint32_t>(frame.picture_parameters + 120));
}

struct Rig {
  StandinVideo standin{};
  std::optional<DxvaHevcDecoder> decoder;

  explicit Rig(StandinVideo asked = {.decodes_ten_bit = 1}) : standin(asked) {
    ChosenAdapter chosen{.adapter = "stand-in", .vendor_id = 0x1234, .ten_bit = standin.decodes_ten_bit != 0};
    ID3D11Device* device = nullptr;
    ID3D11VideoDevice* video = nullptr;
    EXPECT_EQ(standin_video_create(&standin, &device, &video), S_OK);
    chosen.device.Attach(device);
    chosen.video_device.Attach(video);
    auto made = DxvaHevcDecoder::create(std::move(chosen));
    EXPECT_TRUE(made) << made.error().chain();
    if (made) decoder.emplace(std::move(*made));
  }
};

TEST(DxvaDecoder, DecodesX265StreamsOfBothDepthsThroughTheAccelerator) {
  Rig rig;
  const std::vector<Bytes> eight = pictures_of(fixtures::fixture_hevc444_8_265_bytes());
  ASSERT_EQ(eight.size(), 8U);
  for (size_t i = 0; i < eight.size(); ++i) {
    const DecodeResult result = rig.decoder->decode(packet(eight[i], 10 + i));
    ASSERT_TRUE(result) << "picture " << i;
    const auto& frame = std::get<CpuFrame>(*result);
    ASSERT_EQ(frame.format, FrameFormat::Nv24);
    ASSERT_EQ(frame.pts_ms, 10 + i);
    ASSERT_EQ(frame.bytes.size(), size_t{kWidth} * kHeight * 3);
    const int32_t poc = poc_of(rig.standin.frame[i]);
    EXPECT_EQ(frame.bytes[5 * kWidth + 7], standin_luma(poc, 7, 5, 0));
    EXPECT_EQ(frame.bytes[kWidth * kHeight + 2 * (5 * kWidth + 7)], 7);  // Cb = x
  }
  EXPECT_TRUE(IsEqualGUID(rig.standin.decoder_desc.Guid, kHevcMain444));
  EXPECT_EQ(rig.standin.decoder_desc.SampleWidth, kWidth);
  EXPECT_EQ(rig.standin.decoder_desc.SampleHeight, kHeight);
  EXPECT_EQ(rig.standin.decoder_desc.OutputFormat, DXGI_FORMAT_AYUV);
  EXPECT_EQ(rig.standin.maps, rig.standin.unmaps);

  // x265's two slices a picture and its default scaling lists reach the accelerator in the order it reads them.
  const StandinFrame& first = rig.standin.frame[0];
  ASSERT_EQ(first.buffers, 4U);
  const StandinBufferDesc expected[] = {{0, 253, 0}, {4, 1000, 0}, {5, 20, 2}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(first.descriptions[i].type, expected[i].type);
    EXPECT_EQ(first.descriptions[i].data_size, expected[i].data_size);
    EXPECT_EQ(first.descriptions[i].count, expected[i].count);
  }
  EXPECT_EQ(first.descriptions[3].type, 6);
  EXPECT_EQ(first.descriptions[3].data_size % 128, 0U);
  EXPECT_EQ(first.descriptions[3].count, 2U);
  EXPECT_EQ((Bytes{first.bitstream_head, first.bitstream_head + 3}), (Bytes{0, 0, 1}));
  EXPECT_EQ(load_le<uint16_t>(first.picture_parameters), kWidth / 8);
  EXPECT_EQ(load_le<uint16_t>(first.picture_parameters + 4) & 3, 3);          // chroma_format_idc
  EXPECT_EQ(load_le<uint32_t>(first.picture_parameters + 28) >> 16 & 7, 7U);  // IRAP, IDR, intra
  std::set<int32_t> pocs;
  for (int i = 0; i < rig.standin.frames; ++i) pocs.insert(poc_of(rig.standin.frame[i]));
  EXPECT_EQ(pocs.size(), 8U);  // every picture is told apart

  // The 10-bit stream of the same size: a session of its own, and the first one's objects all gone.
  const std::vector<Bytes> ten = pictures_of(fixtures::fixture_hevc444_10_265_bytes());
  for (const Bytes& picture : ten) {
    const DecodeResult result = rig.decoder->decode(packet(picture));
    ASSERT_TRUE(result);
    const auto& frame = std::get<CpuFrame>(*result);
    ASSERT_EQ(frame.format, FrameFormat::P410);
    const int32_t poc = poc_of(rig.standin.frame[rig.standin.frames - 1]);
    EXPECT_EQ(load_le<uint16_t>(&frame.bytes[2 * (3 * kWidth + 9)]), standin_luma(poc, 9, 3, 1) << 6);
  }
  EXPECT_EQ(rig.standin.decoders_made, 2);
  EXPECT_EQ(rig.standin.decoder_desc.OutputFormat, DXGI_FORMAT_Y410);
  // The device, its context, the video device and context; the decoder, its surfaces, their views, the staging.
  EXPECT_EQ(rig.standin.live_objects, LONG(4 + 3 + rig.standin.surface_count));
  rig.decoder.reset();
  EXPECT_EQ(rig.standin.live_objects, 0);
}

TEST(DxvaDecoder, AFailedPictureWaitsForTheNextRandomAccessPoint) {
  const test::CapturedLog log;
  const std::vector<Bytes> pictures = pictures_of(fixtures::fixture_hevc444_8_265_bytes());
  // A stream joined after its IDR picture: the next pictures have nothing to start from.
  Rig late;
  Bytes sets_only;
  for (ByteView unit : annexb::split_nal_units(pictures[0])) {
    if ((unit[0] >> 1 & 0x3F) >= 32) {
      append(sets_only, Bytes{0, 0, 1});
      append(sets_only, unit);
    }
  }
  const DecodeResult nothing = late.decoder->decode(packet(sets_only));
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().reason, kNothingYet);
  const DecodeResult early = late.decoder->decode(packet(pictures[1]));
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().reason, 0);
  EXPECT_EQ(log.count("waiting for a keyframe: a picture before any random access point cannot be decoded"), 1U);
  EXPECT_EQ(late.standin.begins, 0);
  // The sets of the first packet stay kept: the IDR picture decodes without them.
  Bytes idr_slices;
  for (ByteView unit : annexb::split_nal_units(pictures[0])) {
    if ((unit[0] >> 1 & 0x3F) < 32) {
      append(idr_slices, Bytes{0, 0, 1});
      append(idr_slices, unit);
    }
  }
  EXPECT_TRUE(late.decoder->decode(packet(idr_slices)));
}

TEST(DxvaDecoder, ReportsWhatTheAcceleratorRefuses) {
  const std::vector<Bytes> pictures = pictures_of(fixtures::fixture_hevc444_8_265_bytes());
  const std::vector<Bytes> ten = pictures_of(fixtures::fixture_hevc444_10_265_bytes());
  struct Case {
    const char* name;
    StandinVideo asked;
    const Bytes* picture;
    std::string failure;
  };
  const Case cases[] = {
      {"busy for ever", {.pending_begins = -1}, &pictures[0], "DecoderBeginFrame: "},
      {"small buffers", {.buffer_size = 200}, &pictures[0], "decoder buffer 0 holds 200 bytes, 253 needed"},
      {"long slices",
       {.long_slices_only = 1},
       &pictures[0],
       "stand-in: no short-slice HEVC 4:4:4 decoder configuration"},
      {"8-bit only", {}, &ten[0], "stand-in: no 10-bit HEVC 4:4:4 decode"},
  };
  for (const Case& c : cases) {
    const test::CapturedLog log;
    Rig rig(c.asked);
    const DecodeResult result = rig.decoder->decode(packet(*c.picture));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().reason, 0) << c.name;
    EXPECT_EQ(log.count("dxva: a 4:4:4 picture did not decode: " + c.failure), 1U) << c.name << "\n" << log.text();
    EXPECT_EQ(rig.standin.begins, rig.standin.ends + (c.asked.pending_begins ? 201 : 0)) << c.name;
  }
}

TEST(DxvaDecoder, WaitsOutABusyAccelerator) {
  Rig rig({.pending_begins = 3});
  const std::vector<Bytes> pictures = pictures_of(fixtures::fixture_hevc444_8_265_bytes());
  EXPECT_TRUE(rig.decoder->decode(packet(pictures[0])));
  EXPECT_EQ(rig.standin.begins, 4);
  EXPECT_EQ(rig.standin.ends, 1);
}

}  // namespace
}  // namespace tavrel::video::dxva
