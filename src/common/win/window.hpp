#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.hpp"
#include "common/base/scope.hpp"
#include "common/base/thread_owner.hpp"
#include "common/win/drag_capture.hpp"
#include "common/win/event_loop.hpp"
#include "common/win/key_filter.hpp"
#include "common/win/window_event.hpp"

namespace tavrel::win {

class Window;

// What the window's owner hears. Both run on the window's thread, inside the message that caused them.
class WindowHandler {
 public:
  virtual void on_event(Window& window, const WindowEvent& event) = 0;
  // Sees every message first; a value is the message's answer and ends its handling (WM_GETOBJECT, say).
  virtual std::optional<LRESULT> on_message(Window&, UINT, WPARAM, LPARAM) { return std::nullopt; }

 protected:
  ~WindowHandler() = default;
};

struct WindowOptions {
  std::string title;
  // Client area in points; it is scaled by the monitor the window opens on.
  int width_points = 1280;
  int height_points = 720;
  int min_width_points = 0;
  int min_height_points = 0;
  // The viewer sends Alt, F10 and their combinations on; the desktop program leaves them to Windows (Alt+F4 closes).
  bool keeps_system_keys = false;
  bool accepts_files = false;
  // The viewer's windows take fingers as touches; elsewhere Windows turns them into the mouse's clicks and moves.
  bool reads_touch = false;
  // A remembered place, in physical pixels, in place of the size above and Windows' choice of position.
  struct Place {
    int x = 0;  // the outer top-left corner
    int y = 0;
    int client_width = 1;
    int client_height = 1;
    bool maximized = false;
  };
  std::optional<Place> place;
};

// A top-level window, per-monitor DPI aware, whose messages become WindowEvents. It holds the mouse during drags,
// mends the keyboard's quirks (KeyFilter) and keeps frames coming while Windows runs a modal loop for a move, a
// resize or a native menu. Owned by its thread; it cannot move, since Windows holds its address.
class Window {
 public:
  static Result<std::unique_ptr<Window>> create(const WindowOptions& options, WindowHandler& handler, EventLoop& loop);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  HWND hwnd() const {
    owner_.check();
    return hwnd_;
  }
  EventLoop& loop() const {
    owner_.check();
    return loop_;
  }
  unsigned dpi() const {
    owner_.check();
    return dpi_;
  }
  float scale() const {
    owner_.check();
    return static_cast<float>(dpi_) / USER_DEFAULT_SCREEN_DPI;
  }
  PixelSize client_size() const;
  bool focused() const {
    owner_.check();
    return GetForegroundWindow() == hwnd_;
  }

  void show(int how = SW_SHOWNORMAL);
  void set_title(std::string_view title);
  void resize_client(int width_points, int height_points);

  // The window's own number for as long as it lives.
  uint64_t id() const {
    owner_.check();
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd_));
  }

  // Borderless over a whole display, that one or the window's own; no video mode changes. Leaving restores the
  // frame and the place the window had.
  bool fullscreen() const {
    owner_.check();
    return normal_frame_.has_value();
  }
  void enter_fullscreen(std::optional<HMONITOR> display = std::nullopt);
  void leave_fullscreen();

  // The client area on the screen, in physical pixels; none when Windows cannot say.
  std::optional<RECT> client_rect_on_screen() const;
  RECT outer_rect() const;
  bool minimized() const {
    owner_.check();
    return IsIconic(hwnd_) != FALSE;
  }
  bool maximized() const {
    owner_.check();
    return IsZoomed(hwnd_) != FALSE;
  }
  // Outer corner at (x, y) and a client area of the given size, in physical pixels; then maximized if asked.
  void place(const WindowOptions::Place& place);
  // The outer corner to (x, y), physical pixels, keeping the size.
  void move_to(int x, int y) {
    owner_.check();
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The pointer over the client area: a shape of the owner's (null for the arrow), or none at all. The owner keeps
  // the shape alive while it is set.
  void set_cursor(HCURSOR cursor);
  void show_pointer(bool shown);
  // Moves this machine's pointer to a point of the client area, in physical pixels.
  void move_pointer(int x, int y);

 private:
  Window(const WindowOptions& options, WindowHandler& handler, EventLoop& loop);
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  bool handle_input(UINT message, WPARAM wparam, LPARAM lparam);
  bool set_pointer_shape(LPARAM lparam);
  void on_key_message(UINT message, WPARAM wparam, LPARAM lparam);
  void on_button(MouseButton button, bool down);
  bool on_pointer_message(UINT message, WPARAM wparam, LPARAM lparam);
  void on_dpi_changed(unsigned dpi, const RECT& suggested);
  void on_files_dropped(WPARAM drop);
  void load_icons();
  void emit(const WindowEvent& event) { handler_.on_event(*this, event); }

  WindowOptions options_;
  WindowHandler& handler_;
  EventLoop& loop_;
  HWND hwnd_ = nullptr;
  unsigned dpi_ = USER_DEFAULT_SCREEN_DPI;
  KeyFilter keys_;
  DragCapture drag_;
  bool pointer_inside_ = false;
  struct NormalFrame {
    LONG_PTR style = 0;
    WINDOWPLACEMENT placement{};
  };
  std::optional<NormalFrame> normal_frame_;  // while fullscreen: what leaving restores
  HCURSOR cursor_ = nullptr;
  bool pointer_shown_ = true;
  Owned<HICON__, DestroyIcon> big_icon_;
  Owned<HICON__, DestroyIcon> small_icon_;
  ThreadOwner owner_{"win::Window"};
};

}  // namespace tavrel::win
