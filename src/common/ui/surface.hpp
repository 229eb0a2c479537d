#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "common/base/error.hpp"
#include "common/base/thread_owner.hpp"
#include "common/ui/accessible_list.hpp"
#include "common/ui/accessible_window.hpp"
#include "common/ui/fonts.hpp"
#include "common/ui/frame.hpp"
#include "common/ui/gpu.hpp"
#include "common/ui/redraw_policy.hpp"
#include "common/win/event_loop.hpp"
#include "common/win/window.hpp"

struct ImGuiContext;

namespace tavrel::ui {

// What a window shows. draw() lays out one frame and returns; it runs only when something changed or is due.
class View {
 public:
  virtual void draw(Frame& ui) = 0;
  // Every window event, after the widgets saw it: the viewer sends keys and the pointer on from here.
  virtual void on_event(const win::WindowEvent&) {}
  // Closing the window; true ends the loop.
  virtual bool on_close() { return true; }

 protected:
  ~View() = default;
};

// A window drawn with Dear ImGui on Direct3D 11: the window, its device, the fonts at its scale, the widgets' style,
// and the accessible list that Windows reads. It draws a frame only when input came, a Waker woke the loop, a view
// asked for one, or a widget needs one (RedrawPolicy). Owned by the loop's thread; the loop must outlive it.
class Surface final : public win::WindowHandler {
 public:
  static Result<std::unique_ptr<Surface>> create(const win::WindowOptions& options, win::EventLoop& loop, View& view);
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface();

  win::Window& window() const {
    owner_.check();
    return *window_;
  }
  Gpu& gpu() {
    owner_.check();
    return *gpu_;
  }
  uint64_t frames_drawn() const {
    owner_.check();
    return frames_drawn_;
  }

  // Draws one frame; the loop calls it when a frame is due.
  Result<> draw(Instant now);

  void on_event(win::Window& window, const win::WindowEvent& event) override;
  std::optional<LRESULT> on_message(win::Window& window, UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  friend class Frame;
  Surface(win::EventLoop& loop, View& view) : loop_(loop), view_(view) {}
  Result<> start_drawing();
  Result<> recover_device();
  void build_fonts();
  void lay_out(Frame& frame);

  win::EventLoop& loop_;
  View& view_;
  std::unique_ptr<win::Window> window_;
  std::optional<Gpu> gpu_;
  ImGuiContext* context_ = nullptr;
  Fonts fonts_;
  bool fonts_stale_ = true;
  AccessibleList accessible_;
  std::optional<AccessibleWindow> accessible_window_;
  RedrawPolicy redraws_;
  uint64_t frames_drawn_ = 0;
  ThreadOwner owner_{"Surface"};
};

}  // namespace tavrel::ui
