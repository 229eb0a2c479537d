#include <gmock/gmock.h>

#include "common/win/drag_capture.hpp"

namespace tavrel::win {
namespace {

TEST(DragCapture, HoldsTheMouseFromTheFirstPressToTheLastRelease) {
  DragCapture drag;
  EXPECT_TRUE(drag.on_press(MouseButton::Left));
  EXPECT_FALSE(drag.on_press(MouseButton::Right));
  EXPECT_FALSE(drag.on_release(MouseButton::Left));
  EXPECT_FALSE(drag.on_release(MouseButton::Left));  // released twice: still the right button down
  EXPECT_TRUE(drag.on_release(MouseButton::Right));
  EXPECT_FALSE(drag.on_release(MouseButton::Right));
}

TEST(DragCapture, ReleasesTheButtonsStillDownWhenTheCaptureIsTaken) {
  DragCapture drag;
  (void)drag.on_press(MouseButton::Middle);
  (void)drag.on_press(MouseButton::Back);
  EXPECT_THAT(drag.on_capture_lost(), testing::ElementsAre(MouseButton::Middle, MouseButton::Back));
  EXPECT_TRUE(drag.on_press(MouseButton::Left));
}

}  // namespace
}  // namespace tavrel::win
