#pragma once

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
                                 event::Wheel, event::Button, event::ScaleChanged, event::Redraw>;

}  // namespace tavrel::win
