#include <gmock/gmock.h>

#include "common/ui/redraw_policy.hpp"

namespace tavrel::ui {
namespace {

const Instant kNow = Instant{} + 1h;

TEST(RedrawPolicy, SettlesAfterInputThenSleepsUnlessACaretBlinks) {
  RedrawPolicy policy;
  EXPECT_EQ(policy.after_frame(kNow, false), kNow);  // the first frames lay the window out
  EXPECT_EQ(policy.after_frame(kNow, false), kNow);
  EXPECT_EQ(policy.after_frame(kNow, false), std::nullopt);

  policy.on_input();
  EXPECT_EQ(policy.after_frame(kNow, true), kNow);
  EXPECT_EQ(policy.after_frame(kNow, true), kNow);
  EXPECT_EQ(policy.after_frame(kNow, true), kNow + RedrawPolicy::kCaretPhase);
  EXPECT_EQ(policy.after_frame(kNow, false), std::nullopt);
}

TEST(RedrawPolicy, DrawsOnWhileTheToolkitHoldsInputAndSettlesAfterIt) {
  RedrawPolicy policy;
  policy.after_frame(kNow, false);
  policy.after_frame(kNow, false);
  for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(policy.after_frame(kNow, false, true), kNow);
  EXPECT_EQ(policy.after_frame(kNow, false), kNow);
  EXPECT_EQ(policy.after_frame(kNow, false), kNow);
  EXPECT_EQ(policy.after_frame(kNow, false), std::nullopt);
}

}  // namespace
}  // namespace tavrel::ui
