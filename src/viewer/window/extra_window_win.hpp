#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "common/base/time.hpp"
#include "common/win/window.hpp"
#include "playback/present/presenter_win.hpp"
#include "viewer/window/still_picture.hpp"

namespace tavrel::window {

// The window of one further host monitor, with its presenter. The application object owns it and routes its
// events; the presenter goes before the window it draws into. On the main thread.
struct ExtraWindow {
  uint16_t monitor = 0;
  std::unique_ptr<win::Window> window;
  std::unique_ptr<present::Presenter> presenter;

  bool focused = false;
  bool pointer_hidden = false;   // this machine's pointer is hidden over it, as the host paints its own
  bool pointer_refresh = false;  // show or hide the pointer again at the next batch
  bool title_has_fps = false;
  bool first_frame_drawn = false;
  bool cursor_applied = false;  // shows the host's shape of this serial
  uint64_t cursor_applied_serial = 0;

  std::optional<Instant> last_present_at;
  uint32_t presents = 0;  // in the current statistics second
  uint32_t max_gap_ms = 0;
  uint32_t title_presents = 0;  // since the title's last frame-rate figure
  StillPicture still;           // when the presenter's last picture is drawn again
  bool redraw_failed = false;   // the last of those failed, and said so

  ExtraWindow() = default;
  ExtraWindow(const ExtraWindow&) = delete;
  ExtraWindow& operator=(const ExtraWindow&) = delete;
  ~ExtraWindow() { presenter.reset(); }
};

}  // namespace tavrel::window
