#include <gtest/gtest.h>

#include "playback/present/draw_failure.hpp"

namespace tavrel::present {
namespace {

TEST(AfterFailedDraw, ARefusedPresentEndsTheWindowAndALostDeviceIsRemadeOnce) {
  const Error lost = Error(DeviceLost{}, "the Direct3D device was lost: 0x887A0005").context("drawing");
  const Error refused = Error(PresentRefused{}, "0x887A0001").context("presenting the frame").context("drawing");
  struct Row {
    const Error& error;
    bool remade_unproven;
    AfterFailedDraw after;
  };
  // What the upload refuses costs that one picture.
  const Error too_deep(
      "a 10-bit frame arrived but this GPU cannot hold 16-bit planes (no R16 and R16G16 textures); "
      "the frame is dropped");
  const Error unopened = Error("0x80070057").context("opening the decoder's texture");
  const Row rows[] = {
      {lost, false, AfterFailedDraw::RemakePresenters}, {lost, true, AfterFailedDraw::EndWindow},
      {refused, false, AfterFailedDraw::EndWindow},     {refused, true, AfterFailedDraw::EndWindow},
      {too_deep, false, AfterFailedDraw::DropPicture},  {unopened, true, AfterFailedDraw::DropPicture},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(after_failed_draw(row.error, row.remade_unproven), row.after)
        << row.error.chain() << " remade_unproven=" << row.remade_unproven;
  }
}

}  // namespace
}  // namespace tavrel::present
