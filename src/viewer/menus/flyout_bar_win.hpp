#pragma once

#include <optional>

#include "common/ui/fonts.hpp"
#include "stream/prefs/viewer_prefs.hpp"
#include "viewer/menus/flyout_state.hpp"

struct ImGuiStyle;

namespace tavrel::menus {

struct FlyoutFacts;

struct FlyoutBarInput {
  const prefs::ViewerPrefs& prefs;
  const FlyoutFacts& facts;
  FlyoutState& state;  // the bar's own Mute lives here
  ui::Fonts& fonts;
  float scale = 1;
};

// The fly-out's bar and menus for one frame of the toolkit: at most one chosen action. Only the volume controls
// act by themselves, on the session's volume.
std::optional<Action> draw_flyout_bar(const FlyoutBarInput& input);

// The windows' palette, with the marks and the bar a menu over a picture needs.
void apply_flyout_style(ImGuiStyle& style, float scale);

}  // namespace tavrel::menus
