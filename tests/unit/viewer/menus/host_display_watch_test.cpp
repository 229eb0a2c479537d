#include <gmock/gmock.h>

#include "viewer/menus/host_display_watch.hpp"

namespace tavrel::menus {
namespace {

wire::MonitorInfo monitor(uint16_t id, uint32_t width, uint32_t height) {
  return {.monitor_id = id, .width = width, .height = height};
}

TEST(HostDisplayWatch, NamesTheFirstDisplayThatChangedOnly) {
  HostDisplayWatch watch;
  EXPECT_FALSE(watch.look({monitor(0, 1920, 1080), monitor(1, 1280, 1024)}));  // the session's first layout
  EXPECT_FALSE(watch.look({monitor(0, 1920, 1080), monitor(1, 1280, 1024)}));
  EXPECT_EQ(watch.look({monitor(0, 2560, 1440), monitor(1, 1920, 1200)}),
            "HOST DISPLAY 1 CHANGED TO 2560x1440 - reconnect if the picture looks wrong");
  EXPECT_FALSE(watch.look({}));
  EXPECT_FALSE(watch.look({monitor(0, 800, 600)}));  // after an empty list there is nothing to compare with
}

}  // namespace
}  // namespace tavrel::menus
