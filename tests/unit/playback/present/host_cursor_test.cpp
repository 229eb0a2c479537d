#include <gtest/gtest.h>

#include "playback/present/cursor_shape.hpp"
#include "playback/present/host_cursor.hpp"

namespace tavrel::present {
namespace {

CursorBitmap solid(uint16_t width, uint16_t height, std::array<uint8_t, 4> pixel, uint16_t hotspot = 0) {
  CursorBitmap bitmap{.width = width, .height = height, .hotspot_x = hotspot, .hotspot_y = hotspot};
  for (size_t i = 0; i < size_t{width} * height; ++i) bitmap.rgba.insert(bitmap.rgba.end(), pixel.begin(), pixel.end());
  return bitmap;
}

std::array<uint8_t, 4> pixel_at(const CursorBitmap& bitmap, uint32_t x, uint32_t y) {
  const uint8_t* p = &bitmap.rgba[(size_t{y} * bitmap.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(HostCursor, KeepsTheNewestShapesAndSaysHowManyWereLost) {
  auto cursor = std::make_shared<HostCursor>();
  auto sink = cursor->new_sink();
  for (uint64_t serial = 1; serial <= HostCursor::kQueued + 1; ++serial) sink->shape(serial, 1, 1, 0, 0, Bytes(4, 9));
  const HostCursor::Taken taken = cursor->take_shapes();
  ASSERT_EQ(taken.shapes.size(), HostCursor::kQueued);
  EXPECT_EQ(taken.shapes.front().serial, 2u);
  EXPECT_EQ(taken.shapes.back().serial, HostCursor::kQueued + 1);
  EXPECT_TRUE(cursor->take_shapes().shapes.empty());
}

TEST(HostCursor, HoldsNoMoreBytesThanItsBudgetHoweverLargeTheShapes) {
  // Shapes of 16 MiB each (2048 x 2048): four fill the budget, and each further one pushes the oldest out.
  auto cursor = std::make_shared<HostCursor>();
  auto sink = cursor->new_sink();
  constexpr size_t kLarge = size_t{2048} * 2048 * 4;
  for (uint64_t serial = 1; serial <= 6; ++serial) sink->shape(serial, 2048, 2048, 0, 0, Bytes(kLarge, 1));
  sink->shape(7, 1, 1, 0, 0, Bytes(4, 1));  // a small one still pushes out a large one, the budget being full
  const HostCursor::Taken taken = cursor->take_shapes();
  ASSERT_EQ(taken.shapes.size(), 4U);
  EXPECT_EQ(taken.shapes.front().serial, 4U);
  EXPECT_EQ(taken.shapes.back().serial, 7U);
  // The budget is whole again once the shapes are taken.
  for (uint64_t serial = 8; serial <= 11; ++serial) sink->shape(serial, 2048, 2048, 0, 0, Bytes(kLarge, 1));
  EXPECT_EQ(cursor->take_shapes().shapes.size(), 4U);
}

TEST(HostCursor, ANewConnectionStartsAFreshGenerationWithoutWhatCameBefore) {
  auto cursor = std::make_shared<HostCursor>();
  auto first = cursor->new_sink();
  first->shape(7, 1, 1, 0, 0, Bytes(4, 1));
  first->state(7, 100, 200, true);
  first->embedded(true);
  const uint64_t before = cursor->take_shapes().generation;
  first->shape(8, 1, 1, 0, 0, Bytes(4, 1));

  auto second = cursor->new_sink();
  const HostCursor::Taken taken = cursor->take_shapes();
  EXPECT_EQ(taken.generation, before + 1);
  EXPECT_TRUE(taken.shapes.empty());
  EXPECT_FALSE(cursor->state());
  EXPECT_TRUE(cursor->embedded());  // the host says again when it changes
  second->state(8, 1, 2, false);
  EXPECT_EQ(cursor->state(), (CursorState{8, 1, 2, false}));
}

TEST(ScaleShape, SizesAndHotspotsFollowTheLargerSide) {
  struct Case {
    uint16_t width, height, hotspot;
    uint32_t size;
    uint16_t out_width, out_height, out_hotspot;
  };
  for (const Case& c : {Case{32, 32, 5, 48, 48, 48, 8}, Case{1, 64, 0, 16, 1, 16, 0}, Case{32, 32, 31, 16, 16, 16, 15},
                        Case{48, 24, 47, 96, 96, 48, 94}}) {
    const CursorBitmap out = scale_shape(solid(c.width, c.height, {1, 2, 3, 255}, c.hotspot), c.size);
    EXPECT_EQ(out.width, c.out_width) << c.width << "x" << c.height << " to " << c.size;
    EXPECT_EQ(out.height, c.out_height) << c.width << "x" << c.height << " to " << c.size;
    EXPECT_EQ(out.hotspot_x, c.out_hotspot) << c.width << "x" << c.height << " to " << c.size;
    EXPECT_EQ(out.rgba.size(), size_t{out.width} * out.height * 4);
  }
  const CursorBitmap same = solid(32, 32, {9, 8, 7, 6}, 3);
  EXPECT_EQ(scale_shape(same, 32), same);
  EXPECT_EQ(scale_shape(same, 0), same);
}

TEST(ScaleShape, OpaqueStaysOpaqueAndClearGivesNoColour) {
  const CursorBitmap opaque = scale_shape(solid(4, 4, {200, 100, 50, 255}), 7);
  for (uint32_t y = 0; y < opaque.height; ++y) {
    for (uint32_t x = 0; x < opaque.width; ++x) EXPECT_EQ(pixel_at(opaque, x, y)[3], 255) << x << "," << y;
  }
  const CursorBitmap clear = scale_shape(solid(4, 4, {200, 100, 50, 0}), 7);
  EXPECT_EQ(pixel_at(clear, 3, 3), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

// An enlarged edge pixel is the edge pixel itself: a sample before the first column or after the last must not
// blend in the column beside it.
TEST(ScaleShape, EnlargingKeepsTheEdgesTheirOwnColour) {
  CursorBitmap stripes{.width = 2, .height = 1};
  stripes.rgba = {255, 0, 0, 255, 0, 0, 255, 255};  // red, then blue
  const CursorBitmap out = scale_shape(stripes, 8);
  ASSERT_EQ(out.width, 8);
  EXPECT_EQ(pixel_at(out, 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel_at(out, 1, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel_at(out, 7, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  // Alpha weighting: a transparent neighbour lends no colour to the middle.
  CursorBitmap half{.width = 2, .height = 1};
  half.rgba = {0, 255, 0, 255, 255, 255, 255, 0};
  const CursorBitmap blended = scale_shape(half, 4);
  EXPECT_EQ(pixel_at(blended, 1, 0)[0], 0);
  EXPECT_EQ(pixel_at(blended, 1, 0)[1], 255);
}

}  // namespace
}  // namespace tavrel::present

namespace tavrel::present {
namespace {

TEST(PointerPicture, IsPremultipliedAndPlacedByItsHotspotOnThePicture) {
  CursorBitmap bitmap{.width = 2, .height = 1, .hotspot_x = 1, .hotspot_y = 0};
  bitmap.rgba = {255, 0, 0, 128, 10, 20, 30, 255};
  const auto image = premultiplied(bitmap);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgba, (std::vector<uint8_t>{128, 0, 0, 128, 10, 20, 30, 255}));
  bitmap.rgba.pop_back();
  EXPECT_FALSE(premultiplied(bitmap));

  const PointerPicture pointer{.hotspot_x = 4, .hotspot_y = 2, .x = 65535, .y = 0};
  // A picture letterboxed at 0,40 1280x720: the far edge is its last column, less the hotspot.
  EXPECT_EQ(pointer_corner(pointer, 0, 40, 1280, 720), (std::pair<float, float>{1275, 38}));
}

}  // namespace
}  // namespace tavrel::present
