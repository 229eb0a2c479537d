#include <gmock/gmock.h>

#include "common/ui/accessible_list.hpp"

namespace tavrel::ui {
namespace {

TEST(AccessibleList, ShowsTheLastFinishedFrameAndFindsTheTopmostControl) {
  AccessibleList list;
  list.begin_frame();
  list.add({"Build machine, Online", Role::ListItem, {0, 0, 400, 100}});
  list.add({"Connect", Role::Button, {20, 60, 80, 36}});
  EXPECT_TRUE(list.shown().empty());  // a frame half built is never read
  list.end_frame();
  ASSERT_EQ(list.shown().size(), 2u);
  EXPECT_EQ(list.at(30, 70), 1u);  // the button, drawn over its row
  EXPECT_EQ(list.at(300, 10), 0u);
  EXPECT_EQ(list.at(400, 10), std::nullopt);  // the right edge is outside

  list.begin_frame();
  EXPECT_EQ(list.shown().size(), 2u);
  list.end_frame();
  EXPECT_TRUE(list.shown().empty());
}

}  // namespace
}  // namespace tavrel::ui
