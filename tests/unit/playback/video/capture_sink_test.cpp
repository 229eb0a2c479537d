#include <gtest/gtest.h>
#include <spng.h>

#include "common/base/scope.hpp"
#include "common/base/text.hpp"
#include "playback/video/capture_video_sink.hpp"
#include "playback/video/frame_png.hpp"
#include "playback/video/rgba_conversion.hpp"
#include "unit/playback/video/fixture_streams.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::video {
namespace {

using fixtures::packet_of;

struct Png {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t colour_type = 0;
  Bytes rgba;
};

Png read_png(const Path& path) {
  const Bytes file = *read_file(path);
  const Owned<spng_ctx, spng_ctx_free> reader(spng_ctx_new(0));
  spng_set_png_buffer(reader.get(), file.data(), file.size());
  spng_ihdr header{};
  EXPECT_EQ(spng_get_ihdr(reader.get(), &header), 0);
  size_t size = 0;
  spng_decoded_image_size(reader.get(), SPNG_FMT_RGBA8, &size);
  Png png{header.width, header.height, header.color_type, Bytes(size)};
  EXPECT_EQ(spng_decode_image(reader.get(), png.rgba.data(), size, SPNG_FMT_RGBA8, 0), 0);
  return png;
}

// An RLE packet of one grey level, which the capture turns into a known RGBA picture.
wire::EncodedPacket grey(uint32_t width, uint32_t height, uint8_t level, uint16_t monitor = 0) {
  Bytes data{static_cast<uint8_t>(FrameFormat::Nv24)};
  const auto runs = [&](uint64_t count, uint8_t value) {
    for (; count > 0; count -= std::min<uint64_t>(count, 255)) {
      data.push_back(static_cast<uint8_t>(std::min<uint64_t>(count, 255)));
      data.push_back(value);
    }
  };
  runs(uint64_t{width} * height, level);
  runs(uint64_t{width} * height * 2, 128);
  return packet_of(VideoCodec::Rle, data, width, height, 1, monitor);
}

TEST(CapturePaths, PerMonitorAndPerBurstFrame) {
  EXPECT_EQ(capture_path_for_monitor("out/shot.png", 0), Path("out/shot.png"));
  EXPECT_EQ(capture_path_for_monitor("out/shot.png", 1), Path("out/shot.m1.png"));
  EXPECT_EQ(capture_path_for_monitor("shot", 2), Path("shot.m2"));
  EXPECT_EQ(burst_path("shot.png", 1), Path("shot.f01.png"));
  EXPECT_EQ(burst_path("shot", 12), Path("shot.f12.png"));
  EXPECT_EQ(burst_path("shot.png", 123), Path("shot.f123.png"));
}

TEST(CapturePaths, BurstCountIsAPlainNumber) {
  struct Row {
    std::optional<std::string_view> value;
    uint64_t burst;
  };
  for (const Row& row : {Row{"+5", 5}, Row{"5", 5}, Row{"-5", 0}, Row{"5x", 0}, Row{"", 0}, Row{std::nullopt, 0},
                         Row{"18446744073709551616", 0}}) {
    EXPECT_EQ(parse_burst_count(row.value), row.burst) << row.value.value_or("unset");
  }
}

TEST(SaveFramePng, WritesRgbaThatReadsBack) {
  const test::TempFolder folder;
  const CpuFrame frame{{235, 16, 128, 128, 128, 128}, 0, 2, 1, FrameFormat::Nv24};
  ASSERT_EQ(test::outcome(save_frame_png(folder / "a.png", frame)), "ok");
  const Png png = read_png(folder / "a.png");
  EXPECT_EQ(png.width, 2U);
  EXPECT_EQ(png.height, 1U);
  EXPECT_EQ(png.colour_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
  EXPECT_EQ(png.rgba, (Bytes{255, 255, 255, 255, 1, 0, 1, 255}));
  // It replaces what was there, and writes nothing for a short picture.
  ASSERT_EQ(test::outcome(save_frame_png(folder / "a.png", {{16, 128, 128}, 0, 1, 1, FrameFormat::Nv24})), "ok");
  EXPECT_EQ(read_png(folder / "a.png").width, 1U);
  EXPECT_FALSE(save_frame_png(folder / "b.png", {{16}, 0, 1, 1, FrameFormat::Nv24}));
  EXPECT_FALSE(path_exists(folder / "b.png"));
}

TEST(SaveFramePng, APathPastTheOldLengthLimitIsWritten) {
  const test::TempFolder folder;
  const Path deep = folder / std::string(120, 'a') / std::string(120, 'b') / std::string(40, 'c');
  ASSERT_EQ(test::outcome(create_folders(deep)), "ok");
  ASSERT_GT(path_text(deep / "out.png").size(), 260U);
  ASSERT_EQ(test::outcome(save_frame_png(deep / "out.png", {{16, 128, 128}, 0, 1, 1, FrameFormat::Nv24})), "ok");
  EXPECT_EQ(read_png(deep / "out.png").rgba, (Bytes{1, 0, 1, 255}));
}

TEST(SaveFramePng, ALargePictureGoesThroughTheBuffer) {
  const test::TempFolder folder;
  const auto frames = fixtures::ivf_frames(fixtures::fixture_av1_ivf_bytes());
  StreamDecoder decoder;
  auto decoded = decoder.decode(packet_of(VideoCodec::Av1, frames[0], 66, 64));
  ASSERT_TRUE(decoded);
  const auto& frame = std::get<CpuFrame>(*decoded);
  ASSERT_EQ(test::outcome(save_frame_png(folder / "av1.png", frame)), "ok");
  EXPECT_EQ(read_png(folder / "av1.png").rgba, *frame_to_rgba(frame));
}

TEST(CaptureVideoSink, SavesEachMonitorsFirstPictureAndItsBurst) {
  const test::TempFolder folder;
  int signals = 0;
  const auto sink = std::make_shared<CaptureSink>([&] { ++signals; });
  CaptureVideoSink video(sink, folder / "out.png", {}, 2);

  auto first = video.open_monitor(0);
  auto second = video.open_monitor(1);
  EXPECT_TRUE(first->decode(grey(3, 2, 235)));
  EXPECT_TRUE(second->decode(grey(5, 3, 16, 1)));
  EXPECT_FALSE(first->decode(packet_of(VideoCodec::Rle, Bytes{0, 1}, 1, 1)));  // no picture, nothing counted
  EXPECT_TRUE(first->decode(grey(3, 2, 16)));
  EXPECT_TRUE(first->decode(grey(3, 2, 128)));

  EXPECT_TRUE(sink->saved);
  EXPECT_FALSE(sink->zero_copy);
  EXPECT_EQ(signals, 2);
  EXPECT_EQ(sink->saved_list.get(), (std::vector<SavedCapture>{{0, folder / "out.png"}, {1, folder / "out.m1.png"}}));
  const Png monitor0 = read_png(folder / "out.png");
  EXPECT_EQ(monitor0.width, 3U);
  EXPECT_EQ(monitor0.rgba[0], 255);  // the first picture, not a later one
  EXPECT_EQ(read_png(folder / "out.m1.png").width, 5U);
  EXPECT_EQ(read_png(folder / "out.f01.png").rgba[0], 255);
  EXPECT_EQ(read_png(folder / "out.f02.png").rgba[0], 1);
  EXPECT_FALSE(path_exists(folder / "out.f03.png"));
  EXPECT_TRUE(path_exists(folder / "out.m1.f01.png"));
}

TEST(CaptureVideoSink, AFailedOutputIsNotCountedAsSaved) {
  const test::TempFolder folder;
  const auto sink = std::make_shared<CaptureSink>(nullptr);
  CaptureSlot slot{folder / "missing" / "out.png", {}, sink, 1, 0, 0, 0};
  EXPECT_TRUE(decode_and_capture(slot, grey(2, 2, 16)));
  EXPECT_FALSE(sink->saved);
  EXPECT_TRUE(sink->saved_list.get().empty());
}

TEST(CaptureVideoSink, PicturesWithoutCpuPixelsAreRefusedOnceForAllMonitors) {
  const test::TempFolder folder;
  int signals = 0;
  const auto sink = std::make_shared<CaptureSink>([&] { ++signals; });
  CaptureSlot first{folder / "out.png", {}, sink, 1, 0, 0, 0};
  CaptureSlot second{folder / "out.m1.png", {}, sink, 1, 0, 0, 1};
  testing::internal::CaptureStderr();
  capture_picture(first, TextureFrame{});
  capture_picture(second, PlanesFrame{});
  capture_picture(first, TextureFrame{});
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(sink->zero_copy);
  EXPECT_FALSE(sink->saved);
  EXPECT_EQ(signals, 1);
  EXPECT_EQ(printed, "cannot capture a frame on the zero-copy path; re-run without TAVREL_ZEROCOPY\n");
  EXPECT_EQ(first.seen, 0U);  // only pictures in memory are counted
}

}  // namespace
}  // namespace tavrel::video
