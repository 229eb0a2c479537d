#include <gmock/gmock.h>

#include "unit/viewer/input/host_record.hpp"
#include "viewer/input/viewer_input.hpp"

namespace tavrel::input {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr uint32_t kLeftWindowsVk = 0x5B;
const Instant kStart{};

// The session window of a 1920x1080 host monitor in a 1280x1024 window, and what its host receives.
struct Viewer {
  HostRecord host;
  int hooks_installed = 0;
  KeyboardHook hook{[this] { ++hooks_installed; }};
  ViewerInput input{host.sender(), hook};
  WindowView view{.sizes = ViewSizes{1920, 1080, 1280, 1024}};

  std::optional<KeyAction> event(const win::WindowEvent& event) { return input.on_session_event(event, view, kStart); }
  void key(uint16_t code, bool down) { event(win::event::Key{{code}, down, false}); }
  // The hook takes a key, as Windows would hand it over while our window is in front.
  void hooked(uint32_t virtual_key, uint32_t scan, bool down, bool extended, KeyboardState held) {
    held.viewer_in_front = true;
    EXPECT_TRUE(hook.on_key({virtual_key, scan, extended, down}, held));
  }
};

TEST(ViewerInput, TheHostReceivesKeysCornersTheWheelAndCtrlAltDel) {
  Viewer viewer;
  viewer.key(0x1E, true);
  viewer.key(0x1E, false);
  viewer.event(win::event::PointerMoved{0, 152});
  viewer.event(win::event::PointerMoved{1279, 871});
  viewer.event(win::event::Wheel{0, 120});
  viewer.event(win::event::Button{win::MouseButton::Left, true});
  viewer.event(win::event::Button{win::MouseButton::Left, false});
  viewer.key(0x1D, true);
  viewer.key(0x38, true);
  EXPECT_EQ(viewer.event(win::event::Key{{0xE04F}, true, false}), std::nullopt);
  EXPECT_THAT(viewer.host.take(), ElementsAre("1e down", "1e up", "at 0,0 on 0", "at 65535,65535 on 0", "wheel 0,120",
                                              "left down", "left up", "1d down", "38 down", "ctrl+alt+del"));
}

TEST(ViewerInput, HandsShortcutsAndFullscreenChangesToTheWindow) {
  Viewer viewer;
  viewer.key(0x1D, true);
  viewer.key(0x38, true);
  const KeyAction help = ShortcutPress{Shortcut::HelpOverlay, 0};
  const KeyAction toggle = ToggleFullscreen{};
  const win::event::Key h{{0x23}, true, false};
  const win::event::Key f11{{0x57}, true, false};
  EXPECT_EQ(viewer.event(h), help);
  EXPECT_EQ(viewer.event(f11), toggle);
  const WindowView extra{.monitor = 1};
  EXPECT_EQ(viewer.input.on_extra_event(f11, extra), toggle);
}

TEST(ViewerInput, NoKeyStaysDownOnTheHostAfterFocusIsLost) {
  Viewer viewer;
  viewer.input.set_capture(true);
  EXPECT_EQ(viewer.hooks_installed, 1);
  viewer.key(0x38, true);                                          // Alt, through the window
  viewer.hooked(0x09, 0x0F, true, false, {.alt = true});           // Tab, taken by the hook
  viewer.hooked(kLeftWindowsVk, 0x5B, true, true, {.alt = true});  // the Windows key, taken too
  viewer.input.send_hooked_keys();
  EXPECT_THAT(viewer.host.take(), ElementsAre("38 down", "f down", "e05b down"));

  // The window releases what it saw go down, then says the focus went.
  viewer.key(0x38, false);
  viewer.event(win::event::Focus{false});
  EXPECT_THAT(viewer.host.take(), ElementsAre("38 up", "e05b up", "f up"));
  EXPECT_THAT(viewer.input.host().keys_down(), IsEmpty());
}

TEST(ViewerInput, EndingCaptureReleasesWhatTheHookTookDown) {
  Viewer viewer;
  viewer.input.set_capture(true);
  viewer.hooked(kLeftWindowsVk, 0x5B, true, true, {});
  viewer.input.send_hooked_keys();
  viewer.hooked(0x25, 0x4B, true, true,
                {.left_windows = true});  // still waiting when capture ends: dropped, never pressed on the host
  viewer.input.set_capture(false);
  viewer.input.send_hooked_keys();
  EXPECT_THAT(viewer.host.take(), ElementsAre("e05b down", "e05b up"));
}

TEST(ViewerInput, AReleaseAFullQueueRefusedGoesAfterTheBatch) {
  Viewer viewer;
  viewer.key(0x1E, true);
  viewer.host.answer = Delivery::Refused;
  viewer.key(0x1E, false);
  viewer.host.answer = Delivery::Sent;
  viewer.input.after_batch();
  EXPECT_THAT(viewer.host.take(), ElementsAre("1e down", "1e up"));
}

// Fingers reach the host from the windows' own touch events: one at a time holds the left button, and lets go when
// the session window loses the focus.
TEST(ViewerInput, FingersOnTheWindowsActAsTheLeftButton) {
  using win::event::Touch;
  Viewer viewer;
  viewer.event(Touch{7, win::touch_phase(true, false, false), 0, 152});
  viewer.event(Touch{8, win::touch_phase(true, false, false), 640, 512});  // a second finger does nothing
  viewer.event(Touch{7, win::touch_phase(false, false, false), 1279, 871});
  viewer.event(Touch{7, win::touch_phase(false, true, false), 1279, 871});
  viewer.event(Touch{9, win::touch_phase(true, false, false), 0, 152});
  viewer.event(win::event::Focus{false});
  const WindowView extra{.sizes = ViewSizes{800, 600, 800, 600}, .monitor = 1};
  viewer.input.on_extra_event(Touch{10, win::touch_phase(true, false, false), 0, 0}, extra);
  viewer.input.on_extra_event(Touch{10, win::touch_phase(false, false, true), 0, 0}, extra);
  EXPECT_THAT(viewer.host.take(),
              ElementsAre("at 0,0 on 0", "left down", "at 65535,65535 on 0", "at 65535,65535 on 0", "left up",
                          "at 0,0 on 0", "left down", "left up", "at 0,0 on 1", "left down", "at 0,0 on 1", "left up"));
}

TEST(ViewerInput, AdditionalWindowsSendTheirMonitorOnceTheyHaveAPresenter) {
  Viewer viewer;
  const WindowView no_presenter{.monitor = 1};
  const WindowView shown{.sizes = ViewSizes{800, 600, 800, 600}, .monitor = 1};
  viewer.input.on_extra_event(win::event::PointerMoved{5, 5}, no_presenter);
  viewer.input.on_extra_event(win::event::PointerMoved{0, 0}, shown);
  EXPECT_THAT(viewer.host.take(), ElementsAre("at 0,0 on 1"));
}

}  // namespace
}  // namespace tavrel::input
