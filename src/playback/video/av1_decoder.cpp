#include "playback/video/av1_decoder.hpp"

#include <dav1d/dav1d.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <format>
#include <tuple>

#include "common/base/log.hpp"
#include "common/base/scope.hpp"
#include "common/base/text.hpp"
#include "playback/video/i420.hpp"

namespace tavrel::video {
namespace {

constexpr log::Target kLog{"vesk_media::av1"};

// One picture in, one picture out: the viewer shows each picture as soon as it is decoded, so the decoder must not
// keep frames in flight for throughput.
constexpr int kFrameDelay = 1;
constexpr int kMostSendTries = 16;

std::string_view layout_name(Dav1dPixelLayout layout) {
  switch (layout) {
    case DAV1D_PIXEL_LAYOUT_I400:
      return "I400";
    case DAV1D_PIXEL_LAYOUT_I420:
      return "I420";
    case DAV1D_PIXEL_LAYOUT_I422:
      return "I422";
    case DAV1D_PIXEL_LAYOUT_I444:
      return "I444";
  }
  return "unknown";
}

// The part of a plane that the picture's rows span, or nothing when the library gave no plane.
ByteView plane_bytes(const void* data, ptrdiff_t stride, uint64_t rows) {
  if (data == nullptr || stride <= 0) return {};
  return {static_cast<const uint8_t*>(data), static_cast<size_t>(stride) * rows};
}

Bytes eight_bit_picture(const Dav1dPicture& picture, Bytes into) {
  const auto width = static_cast<uint32_t>(picture.p.w);
  const auto height = static_cast<uint32_t>(picture.p.h);
  const uint64_t chroma_rows = (uint64_t{height} + 1) / 2;
  const auto luma_stride = static_cast<size_t>(std::max<ptrdiff_t>(picture.stride[0], 0));
  const auto chroma_stride = static_cast<size_t>(std::max<ptrdiff_t>(picture.stride[1], 0));
  const PlaneView y{plane_bytes(picture.data[0], picture.stride[0], height), luma_stride};
  if (picture.p.layout == DAV1D_PIXEL_LAYOUT_I400) {
    Bytes out = i420_to_nv12(y, {}, {}, width, height, std::move(into));
    std::fill(out.begin() + static_cast<ptrdiff_t>(uint64_t{width} * height), out.end(), 128);
    return out;
  }
  // 4:2:2 and 4:4:4 are read as if subsampled; the caller has warned.
  const PlaneView u{plane_bytes(picture.data[1], picture.stride[1], chroma_rows), chroma_stride};
  const PlaneView v{plane_bytes(picture.data[2], picture.stride[1], chroma_rows), chroma_stride};
  return i420_to_nv12(y, u, v, width, height, std::move(into));
}

uint16_t sample_at(const uint8_t* plane, uint64_t offset) {
  return static_cast<uint16_t>(plane[offset] | (plane[offset + 1] << 8));
}

void store_high(Bytes& out, uint64_t offset, uint16_t sample) {
  const auto shifted = static_cast<uint16_t>(sample << 6);
  out[offset] = static_cast<uint8_t>(shifted & 0xFF);
  out[offset + 1] = static_cast<uint8_t>(shifted >> 8);
}

std::optional<Bytes> ten_bit_picture(const Dav1dPicture& picture) {
  const auto width = static_cast<uint64_t>(picture.p.w);
  const auto height = static_cast<uint64_t>(picture.p.h);
  const uint64_t chroma_width = (width + 1) / 2;
  const uint64_t chroma_height = (height + 1) / 2;
  if (!picture.data[0] || !picture.data[1] || !picture.data[2]) return std::nullopt;
  if (picture.stride[0] < 0 || static_cast<uint64_t>(picture.stride[0]) < 2 * width) return std::nullopt;
  if (picture.stride[1] < 0 || static_cast<uint64_t>(picture.stride[1]) < 2 * chroma_width) return std::nullopt;
  const auto luma_stride = static_cast<uint64_t>(picture.stride[0]);
  const auto chroma_stride = static_cast<uint64_t>(picture.stride[1]);
  const auto* y = static_cast<const uint8_t*>(picture.data[0]);
  const auto* u = static_cast<const uint8_t*>(picture.data[1]);
  const auto* v = static_cast<const uint8_t*>(picture.data[2]);
  Bytes out(*frame_bytes(FrameFormat::P010, static_cast<uint32_t>(width), static_cast<uint32_t>(height)), 0);
  for (uint64_t row = 0; row < height; ++row) {
    for (uint64_t column = 0; column < width; ++column) {
      store_high(out, 2 * (row * width + column), sample_at(y, row * luma_stride + 2 * column));
    }
  }
  const uint64_t chroma_start = 2 * width * height;
  for (uint64_t row = 0; row < chroma_height; ++row) {
    for (uint64_t column = 0; column < chroma_width; ++column) {
      const uint64_t to = chroma_start + 2 * (row * 2 * chroma_width + 2 * column);
      store_high(out, to, sample_at(u, row * chroma_stride + 2 * column));
      store_high(out, to + 2, sample_at(v, row * chroma_stride + 2 * column));
    }
  }
  return out;
}

// Lends the packet's bytes to the library without a copy; the library lets them go when it is done with them.
bool wrap_packet(Dav1dData& data, const wire::EncodedPacket& packet) {
  auto keeper = std::make_unique<SharedBytes>(packet.data);
  const auto let_go = [](const uint8_t*, void* cookie) {
    std::unique_ptr<SharedBytes>(static_cast<SharedBytes*>(cookie));
  };
  if (dav1d_data_wrap(&data, keeper->data(), keeper->size(), let_go, keeper.get()) != 0) return false;
  std::ignore = keeper.release();  // the library owns it now, until let_go
  data.m.timestamp = static_cast<int64_t>(packet.pts_ms);
  return true;
}

}  // namespace

void Av1Decoder::ContextCloser::operator()(Dav1dContext* context) const { dav1d_close(&context); }

Result<Av1Decoder> Av1Decoder::open(std::shared_ptr<FrameBuffers> buffers) {
  Dav1dSettings settings;
  dav1d_default_settings(&settings);
  settings.max_frame_delay = kFrameDelay;
  settings.frame_size_limit = static_cast<unsigned>(kLargestPicture);
  // The library's own complaints about a damaged stream are the host's problem, not the person's.
  settings.logger.cookie = nullptr;
  settings.logger.callback = [](void*, const char* format, va_list arguments) {
    if (!kLog.enabled(log::Level::Trace)) return;
    std::array<char, 256> line{};
    std::vsnprintf(line.data(), line.size(), format, arguments);
    kLog.trace("dav1d: " + std::string(trim(line.data())));
  };
  Dav1dContext* context = nullptr;
  if (const int result = dav1d_open(&context, &settings); result < 0) {
    return fail("dav1d_open failed: result {}", result);
  }
  kLog.info(std::format("av1: dav1d {} software decoder ready", dav1d_version()));
  return Av1Decoder(context, std::move(buffers));
}

DecodeResult Av1Decoder::decode(const wire::EncodedPacket& packet) {
  if (packet.data.empty()) return no_picture();
  Dav1dData data{};
  if (!wrap_packet(data, packet)) return no_picture();
  const OnExit unref([&] { dav1d_data_unref(&data); });
  // A full queue gives up its oldest picture for the new data; a library that neither takes the data nor hands a
  // picture out is not waited on for ever.
  for (int tries = 0; data.sz > 0; ++tries) {
    const int sent = dav1d_send_data(context_.get(), &data);
    if (sent == 0) continue;
    if (sent != DAV1D_ERR(EAGAIN) || tries == kMostSendTries) {
      kLog.warn(std::format("av1 (dav1d): sending the data failed: result {}", sent));
      return no_picture();
    }
    Dav1dPicture dropped{};
    if (dav1d_get_picture(context_.get(), &dropped) == 0) dav1d_picture_unref(&dropped);
  }

  Dav1dPicture picture{};
  if (dav1d_get_picture(context_.get(), &picture) != 0) return no_picture();
  const OnExit release([&] { dav1d_picture_unref(&picture); });
  if (picture.seq_hdr) {
    colour_ = StreamColour{static_cast<uint8_t>(picture.seq_hdr->pri), static_cast<uint8_t>(picture.seq_hdr->trc),
                           static_cast<uint8_t>(picture.seq_hdr->mtrx), picture.seq_hdr->color_range != 0};
  }
  if (picture.p.w <= 0 || picture.p.h <= 0) return no_picture();
  const auto width = static_cast<uint32_t>(picture.p.w);
  const auto height = static_cast<uint32_t>(picture.p.h);
  const Dav1dPixelLayout layout = picture.p.layout;

  if (picture.p.bpc == 8) {
    if (!picture.data[0]) return no_picture();
    if (layout == DAV1D_PIXEL_LAYOUT_I422 || layout == DAV1D_PIXEL_LAYOUT_I444) {
      kLog.warn(
          std::format("av1 (dav1d): unhandled chroma layout {} (only 4:2:0 is wired up); treating as 4:2:0, "
                      "colors will be wrong",
                      layout_name(layout)));
    }
    if (layout != DAV1D_PIXEL_LAYOUT_I400 && (!picture.data[1] || !picture.data[2])) return no_picture();
    Bytes into = buffers_ ? buffers_->take(*frame_bytes(FrameFormat::Nv12, width, height)) : Bytes{};
    return CpuFrame{eight_bit_picture(picture, std::move(into)), packet.pts_ms, width, height, FrameFormat::Nv12};
  }
  if (picture.p.bpc == 10) {
    if (layout != DAV1D_PIXEL_LAYOUT_I420) {
      kLog.warn(std::format("av1 (dav1d): 10-bit is wired up for 4:2:0 only (layout {})", layout_name(layout)));
      return no_picture();
    }
    auto bytes = ten_bit_picture(picture);
    if (!bytes) return no_picture();
    return CpuFrame{std::move(*bytes), packet.pts_ms, width, height, FrameFormat::P010};
  }
  kLog.warn(std::format("av1 (dav1d): unhandled bit depth {} (8 and 10 are wired up)", picture.p.bpc));
  return no_picture();
}

}  // namespace tavrel::video
