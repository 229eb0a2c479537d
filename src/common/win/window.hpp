#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.hpp"
#include "common/base/scope.hpp"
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

  HWND hwnd() const { return hwnd_; }
  EventLoop& loop() const { return loop_; }
  unsigned dpi() const { return dpi_; }
  float scale() const { return static_cast<float>(dpi_) / USER_DEFAULT_SCREEN_DPI; }
  PixelSize client_size() const;
  bool focused() const { return GetForegroundWindow() == hwnd_; }

  void show(int how = SW_SHOWNORMAL);
  void set_title(std::string_view title);
  void resize_client(int width_points, int height_points);

 private:
  Window(const WindowOptions& options, WindowHandler& handler, EventLoop& loop);
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  bool handle_input(UINT message, WPARAM wparam, LPARAM lparam);
  void on_key_message(UINT message, WPARAM wparam, LPARAM lparam);
  void on_button(MouseButton button, bool down);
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
  Owned<HICON__, DestroyIcon> big_icon_;
  Owned<HICON__, DestroyIcon> small_icon_;
};

}  // namespace tavrel::win
