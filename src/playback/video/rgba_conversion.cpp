#include "playback/video/rgba_conversion.hpp"

#include <algorithm>
#include <cmath>

namespace tavrel::video {
namespace {

uint8_t channel(float value) {
  const long scaled = std::lround(std::clamp(value, 0.0F, 1.0F) * 255.0F);
  return static_cast<uint8_t>(std::clamp(scaled, 0L, 255L));
}

// Y, Cb and Cr already scaled to 0..1.
void put_bt709(uint8_t* rgba, float y, float cb, float cr) {
  const float luma = 1.164383F * (y - 0.0625F);
  const float u = cb - 0.5F;
  const float v = cr - 0.5F;
  rgba[0] = channel(luma + 1.792741F * v);
  rgba[1] = channel(luma - 0.213249F * u - 0.532909F * v);
  rgba[2] = channel(luma + 2.112402F * u);
  rgba[3] = 255;
}

std::unexpected<Error> short_frame(std::string_view name, uint64_t expected, const CpuFrame& frame, size_t actual) {
  return fail("{} frame is short: expected {} bytes for {}x{}, got {}", name, expected, frame.width, frame.height,
              actual);
}

// The sizes come from decoders of pictures held in memory, but a hostile RLE picture may still claim anything:
// the format's need is computed without wrapping before any output is made.
Result<uint64_t> needed(const CpuFrame& frame, std::string_view name, FrameFormat format) {
  const auto bytes = frame_bytes(format, frame.width, frame.height);
  if (!bytes || *bytes > frame.bytes.size()) {
    return short_frame(name, bytes.value_or(UINT64_MAX), frame, frame.bytes.size());
  }
  return *bytes;
}

Result<Bytes> bgra_to_rgba(const CpuFrame& frame) {
  const uint64_t size = TRY(needed(frame, "BGRA", FrameFormat::Bgra8));
  Bytes out(frame.bytes.begin(), frame.bytes.begin() + static_cast<ptrdiff_t>(size));
  for (size_t at = 0; at < out.size(); at += 4) {
    std::swap(out[at], out[at + 2]);
    out[at + 3] = 255;
  }
  return out;
}

// Nv12 and P010: `read(offset)` gives the sample at a sample index, scaled to 0..1.
template <class Read>
Bytes semi_planar_420(uint32_t width, uint32_t height, Read read) {
  const uint64_t pixels = uint64_t{width} * height;
  const uint64_t pair_row = 2 * ((uint64_t{width} + 1) / 2);
  Bytes out(pixels * 4);
  for (uint64_t row = 0; row < height; ++row) {
    for (uint64_t column = 0; column < width; ++column) {
      const uint64_t chroma = pixels + (row / 2) * pair_row + (column / 2) * 2;
      put_bt709(&out[(row * width + column) * 4], read(row * width + column), read(chroma), read(chroma + 1));
    }
  }
  return out;
}

Result<Bytes> nv12_to_rgba(const CpuFrame& frame) {
  (void)TRY(needed(frame, "NV12", FrameFormat::Nv12));
  const auto& bytes = frame.bytes;
  return semi_planar_420(frame.width, frame.height,
                         [&](uint64_t at) { return static_cast<float>(bytes[at]) / 255.0F; });
}

Result<Bytes> p010_to_rgba(const CpuFrame& frame) {
  (void)TRY(needed(frame, "P010", FrameFormat::P010));
  const auto& bytes = frame.bytes;
  return semi_planar_420(frame.width, frame.height, [&](uint64_t at) {
    const auto sample = static_cast<uint16_t>(bytes[2 * at] | (bytes[2 * at + 1] << 8));
    return static_cast<float>(sample >> 6) / 1023.0F;
  });
}

}  // namespace

Result<Bytes> nv24_to_rgba(uint32_t width, uint32_t height, ByteView bytes) {
  const uint64_t pixels = uint64_t{width} * height;
  // Three bytes a pixel; 2^64 / 3 pixels cannot be held, so a larger claim is simply short.
  const uint64_t expected = pixels > UINT64_MAX / 3 ? UINT64_MAX : pixels * 3;
  if (bytes.size() < expected) {
    return fail("NV24 frame is short: expected {} bytes for {}x{}, got {}", expected, width, height, bytes.size());
  }
  Bytes out(pixels * 4);
  for (uint64_t k = 0; k < pixels; ++k) {
    put_bt709(&out[k * 4], static_cast<float>(bytes[k]) / 255.0F, static_cast<float>(bytes[pixels + 2 * k]) / 255.0F,
              static_cast<float>(bytes[pixels + 2 * k + 1]) / 255.0F);
  }
  return out;
}

Bytes take_every_nth_byte(ByteView bytes, size_t step) {
  Bytes out;
  if (step < 2) return out;
  out.reserve(bytes.size() / step);
  for (size_t group = 0; group + step <= bytes.size(); group += step) out.push_back(bytes[group + 1]);
  return out;
}

Result<Bytes> frame_to_rgba(const CpuFrame& frame) {
  switch (frame.format) {
    case FrameFormat::Bgra8:
      return bgra_to_rgba(frame);
    case FrameFormat::Nv12:
      return nv12_to_rgba(frame);
    case FrameFormat::P010:
      return p010_to_rgba(frame);
    case FrameFormat::Nv24:
      return nv24_to_rgba(frame.width, frame.height, frame.bytes);
    case FrameFormat::P410:
      return nv24_to_rgba(frame.width, frame.height, take_every_nth_byte(frame.bytes, 2));
  }
  return fail("unknown frame format {}", static_cast<int>(frame.format));
}

}  // namespace tavrel::video
