#pragma once

#include <memory>
#include <vector>

#include "common/win/window.hpp"
#include "stream/sinks/window_links.hpp"
#include "viewer/input/viewer_input.hpp"
#include "viewer/window/extra_window_win.hpp"
#include "viewer/window/monitor_actions.hpp"

namespace tavrel::window {

// The viewer's windows as fullscreen sees them.
struct WindowSet {
  win::Window* session = nullptr;  // absent until it is made
  const std::vector<std::unique_ptr<ExtraWindow>>* extras = nullptr;
};

// Every viewer window goes fullscreen borderless on one display, with keyboard capture on while it is, the native
// menu bar off the session window and the fly-out host on it. Fullscreen 1:1 puts every host monitor's window on a
// display of its own. On the main thread.
class Fullscreen {
 public:
  Fullscreen(input::ViewerInput& input, const MenuHooks& hooks) : input_(input), hooks_(hooks) {}

  void set_session(win::Window& session, bool on);
  void set_extra(ExtraWindow& extra, bool on);
  // Ctrl+Alt+F, the start in fullscreen, and a window that opens while 1:1 is in force (then only the windows not
  // yet fullscreen move).
  void every_screen(const WindowSet& windows, const sinks::HostLayoutSlot* layout, bool only_not_fullscreen);
  void leave_everywhere(const WindowSet& windows);
  // After further windows opened in a batch: they join 1:1 while the session window is still fullscreen.
  void windows_opened(const WindowSet& windows, const sinks::HostLayoutSlot* layout);
  // The person closed a window: capture follows what is left.
  void window_closed(const ExtraWindow& extra);

 private:
  void follow(win::Window& session);

  input::ViewerInput& input_;
  const MenuHooks& hooks_;
  bool one_to_one_active_ = false;
};

}  // namespace tavrel::window
