#pragma once

#include <cstdint>
#include <optional>

#include "common/base/thread_owner.hpp"
#include "viewer/menus/action.hpp"
#include "viewer/menus/action_runner.hpp"

// The fly-out's decisions, apart from the toolkit that draws it: when it shows, which pointer events it keeps from
// the host, the one action a frame hands back, and its own Mute. Owned by the fly-out, on the main thread.
namespace tavrel::menus {

enum class PointerKind : uint8_t { Move, Press, Release, Wheel };

struct Routing {
  bool to_gui = false;    // the toolkit sees the event
  bool to_window = true;  // the window handles it as usual, and the host gets it
};

class FlyoutState {
 public:
  static constexpr float kStripHeight = 12;  // physical pixels along the window's top edge

  // `y` matters only for a move; `button` (0 to 4) only for a press or a release.
  Routing route(PointerKind kind, uint8_t button, float y);

  bool active() const {
    owner_.check();
    return active_;
  }
  // After each frame: whether the pointer was over the bar or one of its menus was open, and what was chosen.
  void after_frame(bool wants_pointer, std::optional<Action> chosen);
  std::optional<Action> take_action() {
    owner_.check();
    return std::exchange(pending_, std::nullopt);
  }

  // The fly-out's own Mute, ticked while it remembers the volume to give back.
  bool mute_ticked() const {
    owner_.check();
    return remembered_volume_.has_value();
  }
  void set_mute(bool tick, PlaybackVolume& volume);

  // The bar's slider shows what plays, so a session muted from the menu bar or a shortcut reads 0; a level chosen
  // on it plays at once, which ends that mute as a volume step does.
  static uint32_t shown_volume(const PlaybackVolume& volume) { return volume.gain_percent(); }
  static void choose_volume(uint32_t percent, PlaybackVolume& volume);

 private:
  bool active_ = false;
  bool wants_pointer_ = false;
  uint8_t held_for_host_ = 0;  // a bit per button whose press went to the host
  std::optional<Action> pending_;
  std::optional<uint32_t> remembered_volume_;
  ThreadOwner owner_{"FlyoutState"};
};

}  // namespace tavrel::menus
