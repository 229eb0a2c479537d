#include "common/win/drag_capture.hpp"

namespace tavrel::win {
namespace {

constexpr uint8_t bit(MouseButton button) { return static_cast<uint8_t>(1u << static_cast<unsigned>(button)); }

}  // namespace

bool DragCapture::on_press(MouseButton button) {
  owner_.check();
  const bool first = down_ == 0;
  down_ |= bit(button);
  return first;
}

bool DragCapture::on_release(MouseButton button) {
  owner_.check();
  if ((down_ & bit(button)) == 0) return false;
  down_ &= static_cast<uint8_t>(~bit(button));
  return down_ == 0;
}

std::vector<MouseButton> DragCapture::on_capture_lost() {
  owner_.check();
  std::vector<MouseButton> released;
  for (MouseButton button :
       {MouseButton::Left, MouseButton::Right, MouseButton::Middle, MouseButton::Back, MouseButton::Forward}) {
    if (down_ & bit(button)) released.push_back(button);
  }
  down_ = 0;
  return released;
}

}  // namespace tavrel::win
