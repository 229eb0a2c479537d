#include <gmock/gmock.h>

#include "viewer/input/keyboard_hook.hpp"

namespace tavrel::input {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint32_t kTab = 0x09, kEscape = 0x1B, kF4 = 0x73, kLeftWindows = 0x5B, kRightWindows = 0x5C, kA = 0x41;

HookedEvent key(uint32_t virtual_key, uint32_t scan, bool down, bool extended = false) {
  return {.virtual_key = virtual_key, .scan_code = scan, .extended = extended, .down = down};
}

TEST(KeyboardHook, TakesTheSystemsCombinationsOnlyWhileAViewerWindowIsInFront) {
  struct Row {
    uint32_t virtual_key;
    KeyboardState keyboard;
    bool taken;
  };
  const KeyboardState front{.viewer_in_front = true};
  const KeyboardState alt{.viewer_in_front = true, .alt = true};
  const KeyboardState control{.viewer_in_front = true, .control = true};
  for (const Row& row : {
           Row{kLeftWindows, front, true},
           Row{kRightWindows, front, true},
           Row{kA, {.viewer_in_front = true, .left_windows = true}, true},
           Row{kA, {.viewer_in_front = true, .right_windows = true}, true},
           Row{kTab, alt, true},
           Row{kF4, alt, true},
           Row{kEscape, alt, true},
           Row{kEscape, control, true},
           Row{kTab, front, false},
           Row{kTab, control, false},
           Row{kF4, control, false},
           Row{kEscape, front, false},
           Row{kA, alt, false},
           // Another program is in front: what is typed there is never the host's.
           Row{kLeftWindows, {}, false},
           Row{kTab, {.alt = true}, false},
       }) {
    EXPECT_EQ(hook_takes(key(row.virtual_key, 0, true), row.keyboard), row.taken) << row.virtual_key;
  }
}

TEST(KeyboardHook, QueuesTakenKeysInOrderWithTheExtendedPage) {
  int installed = 0;
  KeyboardHook hook([&] { ++installed; });
  const KeyboardState front{.viewer_in_front = true};
  EXPECT_FALSE(hook.on_key(key(kLeftWindows, 0x5B, true, true), front));  // capture is off: handed on

  hook.set_capture(true);
  EXPECT_TRUE(hook.on_key(key(kLeftWindows, 0x5B, true, true), front));
  EXPECT_TRUE(hook.on_key(key(0x25, 0x4B, true, true), {.viewer_in_front = true, .left_windows = true}));
  EXPECT_TRUE(hook.on_key(key(0x25, 0x4B, false, true), {.viewer_in_front = true, .left_windows = true}));
  EXPECT_TRUE(hook.on_key(key(kLeftWindows, 0x5B, false, true), front));
  EXPECT_FALSE(hook.on_key(key(kA, 0x1E, true), front));
  EXPECT_THAT(hook.take_hooked_keys(), ElementsAre(HookedKey{0xE05B, true}, HookedKey{0xE04B, true},
                                                   HookedKey{0xE04B, false}, HookedKey{0xE05B, false}));
  EXPECT_THAT(hook.take_hooked_keys(), IsEmpty());

  hook.set_capture(false);
  hook.set_capture(true);
  EXPECT_EQ(installed, 1);
}

TEST(KeyboardHook, TakesTheReleaseOfEveryKeyItTookDown) {
  // Alt+Tab often ends with Alt let go first: Tab's release then has no Alt, but the host holds Tab.
  KeyboardHook hook([] {});
  hook.set_capture(true);
  const KeyboardState front{.viewer_in_front = true};
  EXPECT_FALSE(hook.on_key(key(0x12, 0x38, true), front));  // Alt goes to the window
  EXPECT_TRUE(hook.on_key(key(kTab, 0x0F, true), {.viewer_in_front = true, .alt = true}));
  EXPECT_FALSE(hook.on_key(key(0x12, 0x38, false), {.viewer_in_front = true, .alt = true}));
  EXPECT_TRUE(hook.on_key(key(kTab, 0x0F, false), front));
  EXPECT_FALSE(hook.on_key(key(kTab, 0x0F, true), front));  // a new Tab is the window's again
  EXPECT_THAT(hook.take_hooked_keys(), ElementsAre(HookedKey{0x0F, true}, HookedKey{0x0F, false}));
}

TEST(KeyboardHook, CaptureOffDropsWhatWaitsAndAFullQueueLosesTheRest) {
  KeyboardHook hook([] {});
  hook.set_capture(true);
  const KeyboardState windows{.viewer_in_front = true, .left_windows = true};
  for (size_t i = 0; i < HookedKeyQueue::kBound + 10; ++i) EXPECT_TRUE(hook.on_key(key(kA, 0x1E, i % 2 == 0), windows));
  EXPECT_EQ(hook.take_hooked_keys().size(), HookedKeyQueue::kBound);

  hook.on_key(key(kLeftWindows, 0x5B, true, true), windows);
  hook.set_capture(false);
  EXPECT_FALSE(hook.on_key(key(kLeftWindows, 0x5B, false, true), windows));
  EXPECT_THAT(hook.take_hooked_keys(), IsEmpty());
}

}  // namespace
}  // namespace tavrel::input
