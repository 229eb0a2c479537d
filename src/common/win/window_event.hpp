#pragma once

#include <cstdint>
#include <filesystem>
#include <variant>

#include "common/win/drag_capture.hpp"
#include "common/win/key_filter.hpp"

// Plain code: no Windows header.
namespace tavrel::win {

// Sizes and positions are physical pixels of the client area; points are these divided by the scale.
struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

enum class TouchPhase : uint8_t { Started, Moved, Ended, Cancelled };

// A touch pointer message's phase: a contact that Windows cancels ends as Cancelled, whichever message carries it.
constexpr TouchPhase touch_phase(bool down, bool up, bool cancelled) {
  if (cancelled) return TouchPhase::Cancelled;
  if (down) return TouchPhase::Started;
  if (up) return TouchPhase::Ended;
  return TouchPhase::Moved;
}

namespace event {

struct Resized {
  PixelSize size;
};
struct Moved {};
struct CloseRequested {};
struct FileDropped {
  std::filesystem::path path;
};
struct Focus {
  bool focused = false;
};
using Key = KeyEvent;
struct PointerMoved {
  int x = 0;
  int y = 0;
};
struct PointerEntered {};
struct PointerLeft {};
// In Windows' wheel units: 120 is one notch. Positive y turns away from the person, positive x to the right.
struct Wheel {
  int dx = 0;
  int dy = 0;
};
struct Button {
  MouseButton button = MouseButton::Left;
  bool down = false;
};
// A finger on the window (only where the window reads touch itself); the position is in the client area.
struct Touch {
  uint64_t finger = 0;
  TouchPhase phase = TouchPhase::Moved;
  double x = 0;
  double y = 0;
};
// The window moved to a monitor of another scale, or the monitor's scale changed; the window has already taken
// the size that Windows suggests for it.
struct ScaleChanged {
  unsigned dpi = 96;
};
// The window must show something now: it was uncovered, or a modal loop (a drag, a native menu) holds the thread
// and a frame is due.
struct Redraw {};

}  // namespace event

using WindowEvent = std::variant<event::Resized, event::Moved, event::CloseRequested, event::FileDropped, event::Focus,
                                 event::Key, event::PointerMoved, event::PointerEntered, event::PointerLeft,
                                 event::Wheel, event::Button, event::Touch, event::ScaleChanged, event::Redraw>;

}  // namespace tavrel::win
