#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "common/base/rect.hpp"
#include "common/base/time.hpp"

// While the session fills the screen, this machine's pointer is held to the displays that show it, so that a fast
// flick towards an edge does not leave the session; otherwise it is free. Plain code: decided once per batch of
// window events from made-up or measured rectangles, carried out by the caller. On the main thread.
namespace tavrel::window {

// Physical pixels of the virtual desktop.
using DesktopRect = Rect<int32_t, uint32_t>;

namespace clip {
struct Release {  // no fullscreen session window has the keyboard focus
  friend bool operator==(Release, Release) = default;
};
struct NotNeeded {  // every display is wholly covered by fullscreen session windows
  friend bool operator==(NotNeeded, NotNeeded) = default;
};
struct Around {  // held to the bounding rectangle of all fullscreen session windows
  DesktopRect rect;
  friend bool operator==(const Around&, const Around&) = default;
};
struct Window {  // held to one fullscreen session window, by its index
  size_t index = 0;
  friend bool operator==(const Window&, const Window&) = default;
};
}  // namespace clip

using ClipDecision = std::variant<clip::Release, clip::NotNeeded, clip::Around, clip::Window>;

std::string_view clip_text(const ClipDecision& decision);

// Pure. `focused` indexes `windows`; allow_union lets the pointer roam over several windows together.
ClipDecision decide_clip(const std::vector<DesktopRect>& windows, std::optional<size_t> focused,
                         const std::vector<DesktopRect>& displays, bool allow_union);

// The bounds a decision holds the pointer to; none for a free pointer.
std::optional<DesktopRect> clip_bounds(const ClipDecision& decision, const std::vector<DesktopRect>& windows);

// The fullscreen session windows of one batch: their window ids and client rectangles in the same order, and the
// one with the keyboard focus.
struct FullscreenWindows {
  std::optional<size_t> focused;
  std::vector<uint64_t> ids;
  std::vector<DesktopRect> rects;
  friend bool operator==(const FullscreenWindows&, const FullscreenWindows&) = default;
};

struct ClipInputs {
  FullscreenWindows windows;
  std::vector<DesktopRect> displays;
  friend bool operator==(const ClipInputs&, const ClipInputs&) = default;
};

// What to do with the system's clip rectangle in this batch.
struct ClipStep {
  enum class Kind : uint8_t {
    Nothing,   // nothing changed, and a held pointer was asserted less than 100 ms ago
    Reassert,  // nothing changed: set the held bounds again, silently
    Apply,     // a new decision: set or release the bounds, warning on failure
  };
  Kind kind = Kind::Nothing;
  std::optional<DesktopRect> bounds;
  bool log = false;  // the decision differs from the last one applied
};

// Remembers the last decision and its inputs so that an unchanged batch costs nothing.
class PointerConfinement {
 public:
  explicit PointerConfinement(Instant now) : applied_at_(now), displays_listed_at_(now) {}

  // The displays of the last decision, while the same windows have kept their places for under 2 seconds; none
  // when they must be listed again. No windows need no displays.
  std::optional<std::vector<DesktopRect>> reusable_displays(const FullscreenWindows& windows, Instant now) const;
  void displays_listed(Instant now) { displays_listed_at_ = now; }

  ClipStep step(ClipInputs inputs, Instant now);

  const std::optional<ClipDecision>& last() const { return last_; }
  const std::optional<ClipInputs>& inputs() const { return inputs_; }

 private:
  std::optional<ClipInputs> inputs_;
  std::optional<ClipDecision> last_;
  Instant applied_at_;
  Instant displays_listed_at_;
};

}  // namespace tavrel::window
