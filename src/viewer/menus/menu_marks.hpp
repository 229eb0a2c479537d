#pragma once

#include <cstdint>
#include <optional>

#include "stream/prefs/viewer_prefs.hpp"
#include "viewer/menus/action.hpp"

// What the menus show: each tick and each group's chosen value, worked out afresh from the preferences and the
// window's own state, so that a choice made through one front shows in the others at their next look.
namespace tavrel::menus {

struct WindowFacts {
  bool stats_overlay_on = false;
  bool help_overlay_on = false;
  bool muted = false;           // by the window's Mute, not by the fly-out's own
  std::optional<bool> hdr_env;  // TAVREL_HDR read as a switch; none when it says nothing
};

bool ticked(Verb verb, const prefs::ViewerPrefs& prefs, const WindowFacts& facts);

// The value of a Choice group in force: the frame-rate cap (30 when unset), the screen count (1 when unset, at most
// 4) and the audio quality index (high when unset). A cap that no entry offers, such as 120, marks none.
uint32_t chosen(Verb verb, const prefs::ViewerPrefs& prefs);

}  // namespace tavrel::menus
