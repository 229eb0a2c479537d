#include "viewer/window/pointer_confinement.hpp"

#include <algorithm>
#include <limits>

#include "common/base/overloaded.hpp"

namespace tavrel::window {
namespace {

constexpr Duration kReassertEvery = std::chrono::milliseconds(100);
constexpr Duration kDisplaysKeptFor = std::chrono::seconds(2);

bool holds(const DesktopRect& outer, const DesktopRect& inner) {
  return outer.x <= inner.x && outer.y <= inner.y && inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
}

bool overlaps(const DesktopRect& a, const DesktopRect& b) {
  return a.right() > b.x && b.right() > a.x && a.bottom() > b.y && b.bottom() > a.y;
}

uint32_t capped(int64_t extent) {
  return static_cast<uint32_t>(std::clamp<int64_t>(extent, 0, std::numeric_limits<uint32_t>::max()));
}

DesktopRect union_of(const std::vector<DesktopRect>& rects) {
  int64_t left = rects.front().x, top = rects.front().y, far_right = rects.front().right(),
          far_bottom = rects.front().bottom();
  for (const DesktopRect& r : rects) {
    left = std::min<int64_t>(left, r.x);
    top = std::min<int64_t>(top, r.y);
    far_right = std::max(far_right, r.right());
    far_bottom = std::max(far_bottom, r.bottom());
  }
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), capped(far_right - left), capped(far_bottom - top)};
}

// Whether a new decision is worth a log line: another kind, another window or another rectangle.
bool differs(const std::optional<ClipDecision>& last, const ClipDecision& next) { return !last || *last != next; }

}  // namespace

std::string_view clip_text(const ClipDecision& decision) {
  return std::visit(Overloaded{
                        [](const clip::Release&) { return "free (not fullscreen, or another program is in front)"; },
                        [](const clip::NotNeeded&) { return "free: every display shows this session"; },
                        [](const clip::Around&) { return "held to the session's fullscreen windows together"; },
                        [](const clip::Window&) { return "held to one window"; },
                    },
                    decision);
}

ClipDecision decide_clip(const std::vector<DesktopRect>& windows, std::optional<size_t> focused,
                         const std::vector<DesktopRect>& displays, bool allow_union) {
  if (!focused || *focused >= windows.size()) return clip::Release{};
  if (windows.size() == 1) return clip::Window{0};
  if (displays.empty()) return clip::Window{*focused};
  const auto covered = [&](const DesktopRect& display) {
    return std::ranges::any_of(windows, [&](const DesktopRect& window) { return holds(window, display); });
  };
  if (std::ranges::all_of(displays, covered)) return clip::NotNeeded{};
  if (!allow_union) return clip::Window{*focused};
  const DesktopRect around = union_of(windows);
  // A display outside the session that the union reaches into would let the pointer stray onto it.
  for (const DesktopRect& display : displays) {
    if (!covered(display) && overlaps(display, around)) return clip::Window{*focused};
  }
  return clip::Around{around};
}

std::optional<DesktopRect> clip_bounds(const ClipDecision& decision, const std::vector<DesktopRect>& windows) {
  if (const auto* around = std::get_if<clip::Around>(&decision)) return around->rect;
  if (const auto* one = std::get_if<clip::Window>(&decision); one && one->index < windows.size()) {
    return windows[one->index];
  }
  return std::nullopt;
}

std::optional<std::vector<DesktopRect>> PointerConfinement::reusable_displays(const FullscreenWindows& windows,
                                                                              Instant now) const {
  if (windows.rects.empty()) return std::vector<DesktopRect>{};
  if (!inputs_ || inputs_->windows.ids != windows.ids || inputs_->windows.rects != windows.rects) return std::nullopt;
  if (now - displays_listed_at_ >= kDisplaysKeptFor) return std::nullopt;
  return inputs_->displays;
}

ClipStep PointerConfinement::step(ClipInputs inputs, Instant now) {
  if (inputs_ && *inputs_ == inputs) {
    const std::optional<DesktopRect> held = last_ ? clip_bounds(*last_, inputs.windows.rects) : std::nullopt;
    if (!held || now - applied_at_ < kReassertEvery) return {};
    applied_at_ = now;
    return {.kind = ClipStep::Kind::Reassert, .bounds = held};
  }
  const ClipDecision decision = decide_clip(inputs.windows.rects, inputs.windows.focused, inputs.displays, true);
  ClipStep step{.kind = ClipStep::Kind::Apply,
                .bounds = clip_bounds(decision, inputs.windows.rects),
                .log = differs(last_, decision)};
  applied_at_ = now;
  last_ = decision;
  inputs_ = std::move(inputs);
  return step;
}

}  // namespace tavrel::window
