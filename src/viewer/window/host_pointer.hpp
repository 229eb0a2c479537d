#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/base/time.hpp"
#include "viewer/input/letterbox.hpp"
#include "viewer/input/pointer.hpp"

// This machine's pointer follows the host's: its shapes, whether it shows, and where the host moved it by itself.
// Plain code: what the windows show is decided here and carried out by HostPointer. Main thread.
namespace tavrel::window {

enum class CursorPresentation : uint8_t {
  Drawing,          // the host's shape is shown
  NothingFromHost,  // no pointer state yet: this machine's own pointer
  ShapeMissing,     // the host named a shape that never arrived
  HostHidingIt,
  MenuHasIt,  // the fly-out has the pointer
};

std::string_view presentation_name(CursorPresentation presentation);

struct PresentationFacts {
  bool has_state = false;
  bool visible = false;
  bool shape_cached = false;
  bool flyout_has_pointer = false;
  Duration since_reset{};  // since this connection's shapes began
};

// None: leave the presentation as it is (no pointer state, but the host may still be about to send one).
std::optional<CursorPresentation> choose_presentation(const PresentationFacts& facts);

// The inverse of the pointer's normalisation: a host position as a point of the window.
input::WindowPoint host_to_window(const input::ViewSizes& sizes, input::HostPoint point);

// The per-second counts of the warps: the host moving its pointer by itself.
struct WarpStats {
  uint32_t fired = 0;     // this machine's pointer was moved
  uint32_t declined = 0;  // a warp the window was not entitled to act on
  float max_jump_px = 0;
  bool first_logged = false;

  // Counts one warp, and says whether it is the first, which is logged in full.
  bool record_fired(const std::optional<input::WindowPoint>& from, input::WindowPoint to);
  bool any(uint32_t swallowed) const { return fired != 0 || declined != 0 || swallowed != 0 || max_jump_px != 0; }
  void reset() {
    fired = 0;
    declined = 0;
    max_jump_px = 0;
  }
};

}  // namespace tavrel::window
