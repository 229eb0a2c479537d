#include "viewer/input/viewer_input.hpp"

#include "common/base/overloaded.hpp"

namespace tavrel::input {
namespace {

WindowPoint point_of(const win::event::PointerMoved& moved) {
  return {static_cast<float>(moved.x), static_cast<float>(moved.y)};
}
WindowPoint point_of(const win::event::Touch& touch) {
  return {static_cast<float>(touch.x), static_cast<float>(touch.y)};
}

KeyContext key_context(const WindowView& view) {
  return {.fullscreen = view.fullscreen, .swap_ctrl_meta = view.swap_ctrl_meta};
}

}  // namespace

std::optional<KeyAction> ViewerInput::on_session_event(const win::WindowEvent& event, const WindowView& view,
                                                       Instant now) {
  owner_.check();
  std::optional<KeyAction> action;
  std::visit(Overloaded{
                 [&](const win::event::Key& key) {
                   const KeyAnswer answer = keyboard_.on_session_key(key, key_context(view));
                   if (answer.send) host_.send(*answer.send);
                   action = answer.action;
                 },
                 [&](const win::event::PointerMoved& moved) {
                   if (auto sent = pointer_.on_session_move(point_of(moved), view.sizes, now)) host_.send(*sent);
                 },
                 [&](const win::event::PointerLeft&) { pointer_.on_session_left(); },
                 [&](const win::event::Button& button) { host_.send(button_event(button)); },
                 [&](const win::event::Wheel& wheel) { host_.send(wheel_event(wheel)); },
                 [&](const win::event::Touch& touch) {
                   send_all(pointer_.on_session_touch(touch.finger, touch.phase, point_of(touch), view.sizes, now));
                 },
                 [&](const win::event::Focus& focus) {
                   if (focus.focused) return;
                   send_all(pointer_.release_touch());
                   on_focus_lost();
                 },
                 [](const auto&) {},
             },
             event);
  return action;
}

std::optional<KeyAction> ViewerInput::on_extra_event(const win::WindowEvent& event, const WindowView& view) {
  owner_.check();
  std::optional<KeyAction> action;
  std::visit(
      Overloaded{
          [&](const win::event::Key& key) {
            const KeyAnswer answer = keyboard_.on_extra_key(key, key_context(view));
            if (answer.send) host_.send(*answer.send);
            action = answer.action;
          },
          [&](const win::event::PointerMoved& moved) {
            if (!view.sizes) return;
            if (auto sent = pointer_.on_extra_move(point_of(moved), *view.sizes, view.monitor)) {
              host_.send(*sent);
            }
          },
          [&](const win::event::Button& button) { host_.send(button_event(button)); },
          [&](const win::event::Wheel& wheel) { host_.send(wheel_event(wheel)); },
          [&](const win::event::Touch& touch) {
            if (!view.sizes) return;
            send_all(pointer_.on_extra_touch(touch.finger, touch.phase, point_of(touch), *view.sizes, view.monitor));
          },
          [&](const win::event::Focus& focus) {
            if (!focus.focused) on_focus_lost();
          },
          [](const auto&) {},
      },
      event);
  return action;
}

void ViewerInput::send_hooked_keys() {
  owner_.check();
  // The Ctrl/Windows swap is the window path's: a Windows key taken by the hook stays the Windows key.
  for (const HookedKey& key : hook_.take_hooked_keys()) host_.send(wire::Key{key.code, key.down});
}

void ViewerInput::set_capture(bool on) {
  owner_.check();
  const bool was_on = hook_.capture_on();
  hook_.set_capture(on);
  if (was_on && !on) host_.release_all();
}

void ViewerInput::on_focus_lost() {
  // The window has released the keys it saw go down; the hook's, and any release a full queue refused, remain.
  host_.release_all();
  keyboard_.on_focus_lost();
}

void ViewerInput::send_all(const std::vector<wire::InputEvent>& events) {
  for (const auto& event : events) host_.send(event);
}

}  // namespace tavrel::input
