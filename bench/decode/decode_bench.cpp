// A stream of pictures decoded through the product's path (packet in, picture out, as the decode thread does it)
// against the bare library call with the same settings, which hands its own planes out and copies nothing. Printed
// first, for comparison: the bare call with each picture's planes copied into one buffer of its own, the least a
// path does that hands a picture on while the decoder keeps its planes.
#include <dav1d/dav1d.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "bench/ivf.hpp"
#include "bench/measure.hpp"
#include "common/base/panic.hpp"
#include "common/base/scope.hpp"
#include "playback/video/frame_buffers.hpp"
#include "playback/video/stream_decoder.hpp"

namespace tavrel::bench {
namespace {

constexpr int kRounds = 9;

// As the viewer runs it: each picture's memory comes back once the window has it in a texture.
void decode_ours(VideoCodec codec, const std::vector<Bytes>& frames) {
  auto buffers = std::make_shared<video::FrameBuffers>();
  // The settings a viewer has when none is set, and its zero-copy refusal before any presenter refused.
  video::StreamDecoder decoder(buffers, {}, std::make_shared<video::ZeroCopyRefusal>());
  uint64_t pts = 0;
  for (const Bytes& frame : frames) {
    wire::EncodedPacket packet{.pts_ms = ++pts, .keyframe = pts == 1, .codec = codec, .data = SharedBytes(frame)};
    auto picture = decoder.decode(packet);
    ensure(picture.has_value(), "every frame of the stream gives a picture");
    buffers->give_back(std::move(*picture));
  }
}

// Each visible row of a plane, one after another into `to`: a plain copy, as the C library does it.
uint8_t* copy_rows(uint8_t* to, const uint8_t* from, ptrdiff_t stride, size_t width, size_t rows) {
  for (size_t row = 0; row < rows; ++row, to += width)
    std::memcpy(to, from + static_cast<ptrdiff_t>(row) * stride, width);
  return to;
}

// The three planes of an 8-bit 4:2:0 picture into `into`, grown once to the first picture's size.
void copy_planes(const std::array<const uint8_t*, 3>& planes, const std::array<ptrdiff_t, 3>& strides, size_t width,
                 size_t height, Bytes& into) {
  const size_t chroma_width = (width + 1) / 2;
  const size_t chroma_height = (height + 1) / 2;
  into.resize(width * height + 2 * chroma_width * chroma_height);
  uint8_t* to = copy_rows(into.data(), planes[0], strides[0], width, height);
  to = copy_rows(to, planes[1], strides[1], chroma_width, chroma_height);
  copy_rows(to, planes[2], strides[2], chroma_width, chroma_height);
}

// As the product opens it: one picture in, one out; with `copy`, each picture's planes copied out.
void decode_bare_av1(const std::vector<Bytes>& frames, Bytes* copy = nullptr) {
  Dav1dSettings settings;
  dav1d_default_settings(&settings);
  settings.max_frame_delay = 1;
  Dav1dContext* context = nullptr;
  ensure(dav1d_open(&context, &settings) == 0, "dav1d opens");
  const OnExit close([&] { dav1d_close(&context); });
  for (const Bytes& frame : frames) {
    Dav1dData data{};
    ensure(dav1d_data_wrap(
               &data, frame.data(), frame.size(), [](const uint8_t*, void*) {}, nullptr) == 0,
           "dav1d borrows the frame");
    ensure(dav1d_send_data(context, &data) == 0, "dav1d takes the frame");
    Dav1dPicture picture{};
    ensure(dav1d_get_picture(context, &picture) == 0, "dav1d gives the picture");
    if (copy) {
      copy_planes({static_cast<const uint8_t*>(picture.data[0]), static_cast<const uint8_t*>(picture.data[1]),
                   static_cast<const uint8_t*>(picture.data[2])},
                  {picture.stride[0], picture.stride[1], picture.stride[1]}, static_cast<size_t>(picture.p.w),
                  static_cast<size_t>(picture.p.h), *copy);
    }
    dav1d_picture_unref(&picture);
  }
}

void decode_bare_vp8(const std::vector<Bytes>& frames, Bytes* copy = nullptr) {
  vpx_codec_ctx_t codec{};
  ensure(vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), nullptr, 0) == VPX_CODEC_OK, "libvpx opens");
  const OnExit close([&] { vpx_codec_destroy(&codec); });
  for (const Bytes& frame : frames) {
    ensure(vpx_codec_decode(&codec, frame.data(), static_cast<unsigned>(frame.size()), nullptr, 0) == VPX_CODEC_OK,
           "libvpx takes the frame");
    vpx_codec_iter_t iterator = nullptr;
    const vpx_image_t* image = vpx_codec_get_frame(&codec, &iterator);
    ensure(image != nullptr, "libvpx gives the picture");
    if (copy) {
      copy_planes({image->planes[0], image->planes[1], image->planes[2]},
                  {image->stride[0], image->stride[1], image->stride[2]}, image->d_w, image->d_h, *copy);
    }
  }
}

}  // namespace
}  // namespace tavrel::bench

// decode_bench av1|vp8 STREAM.ivf
int main(int argc, char** argv) {
  using namespace tavrel;
  const std::string_view name = argc == 3 ? argv[1] : "";
  if (name != "av1" && name != "vp8") {
    std::fprintf(stderr, "usage: decode_bench av1|vp8 STREAM.ivf\n");
    return 2;
  }
  const auto stream = bench::read_ivf("decode_bench", argv[2]);
  if (!stream) return 1;
  const std::vector<Bytes>& frames = stream->frames;
  const bool av1 = name == "av1";
  const VideoCodec codec = av1 ? VideoCodec::Av1 : VideoCodec::Vp8;
  const auto bare = [&](Bytes* copy) {
    av1 ? bench::decode_bare_av1(frames, copy) : bench::decode_bare_vp8(frames, copy);
  };
  Bytes copied;
  bench::print(bench::alternate(
      bench::kRounds, static_cast<int64_t>(frames.size()), [&] { bare(&copied); }, [&] { bare(nullptr); }));
  bench::print(bench::alternate(
      bench::kRounds, static_cast<int64_t>(frames.size()), [&] { bench::decode_ours(codec, frames); },
      [&] { bare(nullptr); }));
  return 0;
}
