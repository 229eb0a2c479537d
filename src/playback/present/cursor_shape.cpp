#include "playback/present/cursor_shape.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tavrel::present {
namespace {

constexpr float kClear = 1.0f / 255.0f;

// Where an output pixel samples the source along one axis: the two source pixels and the weight of the second.
// A sample that falls outside the bitmap is held to its edge, where it takes the edge pixel alone.
struct Tap {
  uint32_t first = 0;
  uint32_t second = 0;
  float weight = 0;
};

Tap tap(uint32_t out, float scale, uint32_t extent) {
  const float last = static_cast<float>(extent - 1);
  const float at = std::clamp((static_cast<float>(out) + 0.5f) / scale - 0.5f, 0.0f, last);
  const auto first = static_cast<uint32_t>(std::floor(at));
  return {first, std::min(first + 1, extent - 1), std::clamp(at - static_cast<float>(first), 0.0f, 1.0f)};
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

uint8_t to_byte(float value) { return static_cast<uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f)); }

uint16_t scaled_hotspot(uint16_t hotspot, float scale, uint32_t extent) {
  const float at = std::max(std::round(static_cast<float>(hotspot) * scale), 0.0f);
  return static_cast<uint16_t>(std::min(static_cast<uint32_t>(at), extent - 1));
}

}  // namespace

CursorBitmap scale_shape(const CursorBitmap& bitmap, uint32_t size) {
  const uint32_t larger = std::max(bitmap.width, bitmap.height);
  if (size == 0 || larger == 0 || larger == size || bitmap.width == 0 || bitmap.height == 0 ||
      bitmap.rgba.size() != size_t{bitmap.width} * bitmap.height * 4) {
    return bitmap;
  }
  const float scale = static_cast<float>(size) / static_cast<float>(larger);
  const auto width = static_cast<uint32_t>(std::max(1.0f, std::round(bitmap.width * scale)));
  const auto height = static_cast<uint32_t>(std::max(1.0f, std::round(bitmap.height * scale)));

  CursorBitmap out{.rgba = Bytes(size_t{width} * height * 4),
                   .width = static_cast<uint16_t>(width),
                   .height = static_cast<uint16_t>(height),
                   .hotspot_x = scaled_hotspot(bitmap.hotspot_x, scale, width),
                   .hotspot_y = scaled_hotspot(bitmap.hotspot_y, scale, height)};
  const auto pixel = [&](uint32_t x, uint32_t y) { return &bitmap.rgba[(size_t{y} * bitmap.width + x) * 4]; };
  for (uint32_t y = 0; y < height; ++y) {
    const Tap row = tap(y, scale, bitmap.height);
    for (uint32_t x = 0; x < width; ++x) {
      const Tap column = tap(x, scale, bitmap.width);
      const std::array<const uint8_t*, 4> near{pixel(column.first, row.first), pixel(column.second, row.first),
                                               pixel(column.first, row.second), pixel(column.second, row.second)};
      const auto blend = [&](auto value) {
        return lerp(lerp(value(near[0]), value(near[1]), column.weight),
                    lerp(value(near[2]), value(near[3]), column.weight), row.weight);
      };
      const float alpha = blend([](const uint8_t* p) { return p[3] / 255.0f; });
      uint8_t* target = &out.rgba[(size_t{y} * width + x) * 4];
      if (alpha > kClear) {
        for (int channel = 0; channel < 3; ++channel) {
          target[channel] =
              to_byte(blend([channel](const uint8_t* p) { return p[channel] * (p[3] / 255.0f); }) / alpha);
        }
      }
      target[3] = to_byte(alpha * 255.0f);
    }
  }
  return out;
}

std::shared_ptr<const OverlayImage> premultiplied(const CursorBitmap& bitmap) {
  const size_t pixels = size_t{bitmap.width} * bitmap.height;
  if (pixels == 0 || bitmap.rgba.size() != pixels * 4) return nullptr;
  auto image = std::make_shared<OverlayImage>();
  image->width = bitmap.width;
  image->height = bitmap.height;
  image->rgba.resize(pixels * 4);
  for (size_t i = 0; i < pixels * 4; i += 4) {
    const uint32_t alpha = bitmap.rgba[i + 3];
    for (size_t channel = 0; channel < 3; ++channel) {
      image->rgba[i + channel] = static_cast<uint8_t>((bitmap.rgba[i + channel] * alpha + 127) / 255);
    }
    image->rgba[i + 3] = static_cast<uint8_t>(alpha);
  }
  return image;
}

std::pair<float, float> pointer_corner(const PointerPicture& pointer, float picture_x, float picture_y,
                                       float picture_width, float picture_height) {
  const auto axis = [](float origin, float extent, uint16_t value, uint16_t hotspot) {
    return std::round(origin + std::max(extent - 1.0f, 1.0f) * static_cast<float>(value) / 65535.0f) - hotspot;
  };
  return {axis(picture_x, picture_width, pointer.x, pointer.hotspot_x),
          axis(picture_y, picture_height, pointer.y, pointer.hotspot_y)};
}

}  // namespace tavrel::present
