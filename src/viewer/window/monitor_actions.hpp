#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "common/base/error.hpp"
#include "viewer/window/pointer_confinement.hpp"

// What the menus, the fly-out and the shortcuts ask of the viewer's windows, and what the menus lend them in turn.
// On the main thread.
namespace tavrel::window {

// The session window shows host monitor 0 and carries the native menu bar; each further host monitor has a window
// of its own (at most three). Every one of them can be fullscreen on one display, borderless; keyboard capture is
// one state for all of them: entering fullscreen anywhere turns it on, leaving it anywhere turns it off.
class MonitorActions {
 public:
  virtual bool session_fullscreen() const = 0;
  // F11 in the session window, Full Screen in the menu, Leave Full Screen in the fly-out. The native menu bar leaves
  // the window while it is fullscreen, and the fly-out host follows (MenuHooks).
  virtual void set_session_fullscreen(bool on) = 0;
  // Ctrl+Alt+F: every host monitor's window fullscreen on a display of its own, matched left to right and top to
  // bottom on both sides. The menu bar stays where it is.
  virtual void fullscreen_every_screen() = 0;
  // Ctrl+Alt+Shift+Q: every window leaves fullscreen and keyboard capture goes off.
  virtual void leave_fullscreen_everywhere() = 0;

  // The windows open now: the session window and the additional ones.
  virtual uint16_t windows_shown() const = 0;
  // How this machine's pointer is held now; none before the first batch decided it.
  virtual std::optional<ClipDecision> pointer_confinement() const = 0;
  // Pens reach the host as pens (else as a mouse). The Pen as Mouse preference is read at every batch with pen
  // samples and takes effect when the pen is next lifted; the screen count preference at the next connect.
  virtual bool pen_goes_as_pen() const = 0;

 protected:
  ~MonitorActions() = default;
};

// What the menus lend the windows. Either may be empty.
struct MenuHooks {
  // Attaches the native menu bar to the session window, or takes it off; the refusal's text when the menu library
  // refuses (it does for a bar that was never on that window).
  std::function<Result<>(bool attached)> show_menu_bar;
  // After every change of the session window's fullscreen: the fly-out host exists exactly while it is fullscreen.
  std::function<void(bool fullscreen)> session_fullscreen_changed;
  // The fly-out has the pointer (it is in the strip, over the fly-out, or a menu is open): the arrow shows then.
  std::function<bool()> flyout_has_pointer;
};

}  // namespace tavrel::window
