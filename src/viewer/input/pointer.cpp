#include "viewer/input/pointer.hpp"

#include <cmath>

#include "common/base/overloaded.hpp"

namespace tavrel::input {

std::vector<TouchAction> TouchState::on_touch(uint64_t finger, TouchPhase phase, double x, double y) {
  const bool holds = holder_ == finger;
  switch (phase) {
    case TouchPhase::Started:
      if (!holder_) {
        holder_ = finger;
        return {TouchMove{x, y}, TouchPress{}};
      }
      if (holds) return {TouchMove{x, y}, TouchRelease{}, TouchPress{}};
      return {};
    case TouchPhase::Moved:
      if (holds) return {TouchMove{x, y}};
      return {};
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      if (!holds) return {};
      holder_.reset();
      return {TouchMove{x, y}, TouchRelease{}};
  }
  return {};
}

std::vector<TouchAction> TouchState::release() {
  if (!holder_) return {};
  holder_.reset();
  return {TouchRelease{}};
}

wire::InputEvent button_event(const win::event::Button& event) {
  const wire::MouseButton button = [&]() -> wire::MouseButton {
    switch (event.button) {
      case win::MouseButton::Left:
        return wire::LeftButton{};
      case win::MouseButton::Right:
        return wire::RightButton{};
      case win::MouseButton::Middle:
        return wire::MiddleButton{};
      case win::MouseButton::Back:
        return wire::OtherButton{1};
      case win::MouseButton::Forward:
        return wire::OtherButton{2};
    }
    return wire::OtherButton{static_cast<uint8_t>(event.button)};
  }();
  return wire::ButtonChanged{button, event.down};
}

// The window already gives Windows' own units, 120 to a notch, with a positive y turning away from the person: the
// host's scale and signs.
wire::InputEvent wheel_event(const win::event::Wheel& event) { return wire::Wheel{event.dx, event.dy}; }

std::optional<wire::InputEvent> Pointer::on_session_move(WindowPoint at, const std::optional<ViewSizes>& sizes,
                                                         Instant now) {
  owner_.check();
  last_pointer_ = at;
  if (!sizes) return std::nullopt;
  if (is_warp_echo(at)) return std::nullopt;
  auto event = send_position(at, *sizes, 0);
  const auto& moved = std::get<wire::PointerMoved>(event);
  sent_pointers_.record(now, {moved.x, moved.y});
  return event;
}

std::optional<wire::InputEvent> Pointer::on_extra_move(WindowPoint at, const ViewSizes& sizes, uint16_t monitor) {
  owner_.check();
  return send_position(at, sizes, monitor);
}

std::vector<wire::InputEvent> Pointer::on_session_touch(uint64_t finger, TouchPhase phase, WindowPoint at,
                                                        const std::optional<ViewSizes>& sizes, Instant now) {
  owner_.check();
  return apply_touch(touch_.on_touch(finger, phase, at.x, at.y),
                     [&](WindowPoint to) -> std::optional<wire::InputEvent> {
                       last_pointer_ = to;
                       if (!sizes) return std::nullopt;
                       auto event = send_position(to, *sizes, 0);
                       const auto& moved = std::get<wire::PointerMoved>(event);
                       sent_pointers_.record(now, {moved.x, moved.y});
                       return event;
                     });
}

std::vector<wire::InputEvent> Pointer::on_extra_touch(uint64_t finger, TouchPhase phase, WindowPoint at,
                                                      const ViewSizes& sizes, uint16_t monitor) {
  owner_.check();
  return apply_touch(
      touch_.on_touch(finger, phase, at.x, at.y),
      [&](WindowPoint to) -> std::optional<wire::InputEvent> { return send_position(to, sizes, monitor); });
}

std::vector<wire::InputEvent> Pointer::release_touch() {
  owner_.check();
  return apply_touch(touch_.release(), [](WindowPoint) -> std::optional<wire::InputEvent> { return std::nullopt; });
}

bool Pointer::is_warp_echo(WindowPoint at) {
  const auto target = std::exchange(pending_warp_, std::nullopt);
  if (!target || std::abs(target->x - at.x) > 2 || std::abs(target->y - at.y) > 2) return false;
  ++warps_swallowed_;
  return true;
}

wire::InputEvent Pointer::send_position(WindowPoint at, const ViewSizes& sizes, uint16_t monitor) {
  const HostPoint point = map_pointer(sizes, at.x, at.y);
  PointerStats& stats = stats_[monitor];
  stats.record(point, at.x, at.y);
  stats.add_rect(fit_rect_pixels(sizes));
  return wire::PointerMoved{point.x, point.y, monitor};
}

std::vector<wire::InputEvent> Pointer::apply_touch(const std::vector<TouchAction>& actions, const TouchMover& move) {
  std::vector<wire::InputEvent> events;
  for (const TouchAction& action : actions) {
    std::visit(Overloaded{
                   [&](const TouchMove& to) {
                     if (auto event = move(WindowPoint{static_cast<float>(to.x), static_cast<float>(to.y)})) {
                       events.push_back(*event);
                     }
                   },
                   [&](TouchPress) { events.push_back(wire::ButtonChanged{wire::LeftButton{}, true}); },
                   [&](TouchRelease) { events.push_back(wire::ButtonChanged{wire::LeftButton{}, false}); },
               },
               action);
  }
  return events;
}

}  // namespace tavrel::input
