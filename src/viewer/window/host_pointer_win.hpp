#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/win/custom_cursor.hpp"
#include "common/win/window.hpp"
#include "playback/present/host_cursor.hpp"
#include "viewer/input/pointer.hpp"
#include "viewer/window/extra_window_win.hpp"
#include "viewer/window/host_pointer.hpp"

namespace tavrel::window {

// What one redraw of the session window tells the host pointer.
struct PointerView {
  win::Window& session;
  const std::vector<std::unique_ptr<ExtraWindow>>& extras;
  std::optional<input::ViewSizes> sizes;  // the session presenter's; none before its first picture
  bool session_focused = false;
  bool flyout_has_pointer = false;
  input::Pointer& pointer;
};

// This machine's pointer as the host's: hidden while the host paints its own into the picture, else the host's
// shapes as custom cursors on every viewer window, and moved where the host moved its pointer by itself. The
// pointer is never drawn here. On the main thread, at every redraw of the session window.
class HostPointer {
 public:
  static constexpr size_t kCached = 256;

  HostPointer(std::shared_ptr<present::HostCursor> cursor, Instant now) : cursor_(std::move(cursor)), reset_at_(now) {}

  void apply(const PointerView& view, Instant now);

  // The host's pointer for the presenter to draw while this machine's own is away from the session window, so that
  // the host's pointer stays in sight; none while this machine's pointer shows it, or there is nothing to show.
  std::optional<present::PointerPicture> picture(bool own_pointer_over) const;
  WarpStats& warps() { return warps_; }

 private:
  bool follow_painting(bool host_paints, win::Window& session);
  void upload(const present::HostCursor::Shape& shape, float scale_factor, uint32_t size);
  void follow_position(const PointerView& view, const present::CursorState& state, Instant now);
  void show_arrow(const PointerView& view, std::optional<uint64_t> serial);
  void present(const PointerView& view, Instant now);

  std::shared_ptr<present::HostCursor> cursor_;
  std::optional<uint64_t> generation_;
  Instant reset_at_;
  struct Cached {
    win::CustomCursor cursor;
    present::PointerPicture picture;  // without a position
  };
  std::map<uint64_t, Cached> cache_;
  bool applied_ = false;
  uint64_t applied_serial_ = 0;
  bool host_paints_ = false;
  bool own_hidden_ = false;
  std::optional<present::CursorState> state_;
  std::optional<input::HostPoint> host_position_;
  WarpStats warps_;
  std::optional<CursorPresentation> presentation_;
  uint64_t transitions_ = 0;
  uint64_t pictures_made_ = 0;
};

}  // namespace tavrel::window
