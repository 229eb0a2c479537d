#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/thread_owner.hpp"
#include "common/base/time.hpp"
#include "common/settings/placement.hpp"
#include "common/win/event_loop.hpp"
#include "common/win/window.hpp"
#include "playback/present/presenter_win.hpp"
#include "viewer/input/pen.hpp"
#include "viewer/window/extra_monitor_gate.hpp"
#include "viewer/window/extra_window_win.hpp"
#include "viewer/window/frame_source.hpp"

namespace tavrel::window {

// What a further window is made with.
struct ExtraSetup {
  std::string base_title;
  uint32_t width = 1280;  // the client area in points, as the session window asked for
  uint32_t height = 720;
  const present::Presenter* session_presenter = nullptr;  // its GPU context is shared; without it nothing opens
  present::PresenterOptions presenter_options;
  const settings::MonitorWindows* saved = nullptr;  // the places read for this arrangement
  std::optional<RECT> session_frame;                // where the session window is, to open the others beside it
  bool takes_files = false;                         // files dropped on any window go to the desktop
  input::PenQueue* pens = nullptr;                  // where their pens' samples queue; it outlives the windows
};

// The windows of the further host monitors: opening one for each monitor that streams, their pictures, titles and
// pointer, and closing them. Their events come through the application object, which owns this. Main thread.
class ExtraWindows {
 public:
  ExtraWindows(win::WindowHandler& handler, win::EventLoop& loop) : handler_(handler), loop_(loop) {}

  // Opens what the gate allows; returns how many windows opened.
  size_t open_streamed(const std::vector<uint16_t>& streamed, const ExtraSetup& setup, Instant now);

  // Takes and gives back the waiting pictures of the monitors that have no window and will get none, so that a
  // picture is never held for a window that does not come.
  void drop_unshown(const std::vector<uint16_t>& streamed, FrameSource& frames) const;

  ExtraWindow* find(const win::Window& window) const;
  ExtraWindow* find_native(uintptr_t hwnd) const;
  // The person closed it: it stays closed this session, though the host goes on sending that monitor.
  void close(const ExtraWindow& extra);

  // A redraw of the window: the newest picture of its monitor, with the notice over it when one shows; without a
  // new one, the last one again when its StillPicture says so.
  void draw(ExtraWindow& extra, FrameSource& frames, const std::vector<std::string>& lines, Instant now);

  // Once a second: titles, with the frame rate when the person asked for it.
  void update_titles(const std::string& base_title, bool fps_in_title, Instant now);
  // This machine's pointer over each window follows whether the host paints its own into the picture.
  void follow_painted_pointer(bool host_paints);
  // "m1:30 gap40ms" per window, then the counters start again.
  std::vector<std::string> take_rates();

  // The loop has ended: every window goes, before the device they share.
  void close_all() {
    owner_.check();
    windows_.clear();
  }
  // The device they shared was lost: each window's presenter is made again on the session presenter's new one. A
  // window that cannot have one goes, and opens again with its monitor's next picture.
  void remake_presenters(const present::Presenter& session, const present::PresenterOptions& options);

  const std::vector<std::unique_ptr<ExtraWindow>>& all() const {
    owner_.check();
    return windows_;
  }
  bool empty() const {
    owner_.check();
    return windows_.empty();
  }

 private:
  Result<std::unique_ptr<ExtraWindow>> open(uint16_t monitor, const ExtraSetup& setup);
  void draw_again(ExtraWindow& extra, const std::vector<std::string>& lines, Instant now);

  win::WindowHandler& handler_;
  win::EventLoop& loop_;
  std::vector<std::unique_ptr<ExtraWindow>> windows_;
  ExtraMonitorGate gate_;
  Instant titles_at_ = Clock::now();
  ThreadOwner owner_{"ExtraWindows"};
};

}  // namespace tavrel::window
