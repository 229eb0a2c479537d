#include "viewer/window/fullscreen_win.hpp"

#include "common/base/log.hpp"
#include "common/win/display.hpp"
#include "viewer/window/one_to_one_plan.hpp"

namespace tavrel::window {
namespace {

constexpr log::Target kLog{"vesk_client"};

std::vector<HostScreen> host_screens(const sinks::HostLayoutSlot& layout) {
  std::vector<HostScreen> screens;
  for (const wire::MonitorInfo& monitor : layout.get().monitors) {
    screens.push_back({monitor.monitor_id, monitor.origin_x, monitor.origin_y});
  }
  return screens;
}

std::vector<LocalOrigin> display_origins(const std::vector<win::Display>& displays) {
  std::vector<LocalOrigin> origins;
  for (const win::Display& display : displays) origins.push_back({display.x, display.y});
  return origins;
}

win::Window* window_of(const WindowSet& windows, uint16_t monitor) {
  if (monitor == 0) return windows.session;
  for (const auto& extra : *windows.extras) {
    if (extra->monitor == monitor) return extra->window.get();
  }
  return nullptr;
}

}  // namespace

void Fullscreen::set_session(win::Window& session, bool on) {
  if (hooks_.show_menu_bar) {
    if (auto shown = hooks_.show_menu_bar(!on); !shown) kLog.warn("menu bar visibility: " + shown.error().chain());
  }
  if (on) {
    session.enter_fullscreen();
    input_.set_capture(true);
  } else {
    input_.set_capture(false);
    session.leave_fullscreen();
  }
  follow(session);
}

void Fullscreen::set_extra(ExtraWindow& extra, bool on) {
  if (on) {
    extra.window->enter_fullscreen();
    input_.set_capture(true);
  } else {
    input_.set_capture(false);
    extra.window->leave_fullscreen();
  }
}

void Fullscreen::every_screen(const WindowSet& windows, const sinks::HostLayoutSlot* layout, bool only_not_fullscreen) {
  if (!windows.session) return;
  if (!layout) {
    kLog.warn("ctrl+alt+f: this session never reported a monitor layout");
    return;
  }
  const std::vector<HostScreen> host = host_screens(*layout);
  if (host.empty()) {
    kLog.warn("ctrl+alt+f: the host reported no monitors");
    return;
  }
  const std::vector<win::Display> displays = win::list_displays();
  const std::vector<PlanEntry> plan = plan_one_to_one(host, display_origins(displays));
  kLog.info("ctrl+alt+f: fullscreen 1:1",
            {{"screens", host.size()}, {"displays", displays.size()}, {"plan", plan_text(plan)}});
  for (const PlanEntry& entry : plan) {
    if (!entry.display) {
      kLog.info("ctrl+alt+f: no display left for this screen; leaving its window alone", {{"monitor", entry.monitor}});
      continue;
    }
    win::Window* target = window_of(windows, entry.monitor);
    if (!target || (only_not_fullscreen && target->fullscreen())) continue;
    target->enter_fullscreen(displays[*entry.display].monitor);
  }
  one_to_one_active_ = true;
  input_.set_capture(true);
  follow(*windows.session);
}

void Fullscreen::leave_everywhere(const WindowSet& windows) {
  kLog.info("ctrl+alt+shift+q: leaving fullscreen, releasing input capture");
  for (const auto& extra : *windows.extras) {
    if (!extra->window->fullscreen()) continue;
    kLog.info("ctrl+alt+shift+q: and this screen", {{"monitor", extra->monitor}});
    set_extra(*extra, false);
  }
  if (windows.session) set_session(*windows.session, false);
}

void Fullscreen::windows_opened(const WindowSet& windows, const sinks::HostLayoutSlot* layout) {
  if (!windows.session || !windows.session->fullscreen()) one_to_one_active_ = false;
  if (!one_to_one_active_) return;
  kLog.info("window: a host screen's window opened late; it joins fullscreen 1:1");
  every_screen(windows, layout, true);
}

// A window that goes away fullscreen leaves fullscreen as it goes, so capture goes off with it; the hook would
// otherwise go on taking the system keys from whatever window is in front.
void Fullscreen::window_closed(const ExtraWindow& extra) {
  if (!extra.window->fullscreen()) return;
  input_.set_capture(false);
  kLog.info("input capture: a fullscreen window closed; the system keys are this machine's again",
            {{"monitor", extra.monitor}});
}

void Fullscreen::follow(win::Window& session) {
  if (hooks_.session_fullscreen_changed) hooks_.session_fullscreen_changed(session.fullscreen());
}

}  // namespace tavrel::window
