#include <format>

#include "common/base/log.hpp"
#include "common/settings/settings_file.hpp"
#include "common/win/pointer_clip.hpp"
#include "stream/prefs/viewer_prefs.hpp"
#include "viewer/window/viewer_app_win.hpp"
#include "viewer/window/window_placement_win.hpp"

// Where the viewer's windows and the pointer lie: the pointer held inside the fullscreen windows, and the windows'
// places for this host read at the start, put back, and saved as they move.
namespace tavrel::window {
namespace {

constexpr log::Target kLog{"vesk_client"};

}  // namespace

void ViewerApp::confine_pointer(Instant now) {
  FullscreenWindows windows;
  const auto add = [&](const win::Window& window, bool focused) {
    if (!window.fullscreen()) return;
    const std::optional<RECT> rect = window.client_rect_on_screen();
    if (!rect) return;
    if (focused) windows.focused = windows.rects.size();
    windows.ids.push_back(window.id());
    windows.rects.push_back({rect->left, rect->top, static_cast<uint32_t>(rect->right - rect->left),
                             static_cast<uint32_t>(rect->bottom - rect->top)});
  };
  add(*window_, session_focused_);
  for (const auto& extra : extras_.all()) add(*extra->window, extra->focused);
  std::optional<std::vector<DesktopRect>> displays = confinement_.reusable_displays(windows, now);
  if (!displays) {
    displays.emplace();
    for (const win::Display& display : win::list_displays()) {
      displays->push_back({display.x, display.y, display.width, display.height});
    }
    confinement_.displays_listed(now);
  }
  const size_t window_count = windows.rects.size();
  const std::optional<size_t> focused = windows.focused;
  const ClipStep step = confinement_.step({std::move(windows), *displays}, now);
  if (step.kind == ClipStep::Kind::Nothing) return;
  std::optional<RECT> bounds;
  if (step.bounds) {
    const auto edge = [](int64_t value) { return static_cast<LONG>(std::min<int64_t>(value, INT32_MAX)); };
    bounds = RECT{step.bounds->x, step.bounds->y, edge(step.bounds->right()), edge(step.bounds->bottom())};
  }
  const Result<> clipped = win::clip_pointer(bounds);
  if (step.kind == ClipStep::Kind::Reassert) return;  // silent, whatever came of it
  if (!clipped) kLog.warn("input capture: could not set the pointer's bounds", {{"error", clipped.error()}});
  if (!step.log) return;
  const ClipDecision& decision = *confinement_.last();
  kLog.info(std::format("input capture: the pointer is {}", clip_text(decision)),
            {{"fullscreen_windows", window_count},
             {"displays", displays->size()},
             {"focused", focused ? std::optional<uint64_t>(*focused) : std::nullopt},
             {"decision", clip_text(decision)}});
}

void ViewerApp::read_placement() {
  const std::optional<std::string> destination = setup_.prefs->destination();
  if (!destination) return;
  const std::vector<settings::DisplayRect> displays = display_rects(win::list_displays());
  settings::PlacementMatch match = settings::saved_placement(settings::load(), *destination, displays);
  if (auto session = match.windows.find(0); session != match.windows.end()) apply_placement(*window_, session->second);
  const bool preference = setup_.prefs->get(prefs::Switch::StartFullscreen) == prefs::TriState::On;
  kLog.info("window: placement for this host read", {{"displays", displays.size()},
                                                     {"same_layout_as_before", match.exact},
                                                     {"windows_put_back", match.windows.size()},
                                                     {"ended_fullscreen", match.fullscreen},
                                                     {"start_fullscreen", preference}});
  if (placement_.take_read(std::move(match), preference)) start_fullscreen_.arm();
}

void ViewerApp::start_fullscreen_if_due(Instant now) {
  if (!start_fullscreen_.pending()) return;
  std::optional<size_t> monitors;
  if (setup_.link) monitors = setup_.link->slots.host_layout->get().monitors.size();
  const size_t open = 1 + extras_.all().size();
  if (start_fullscreen_.step(monitors, open, now) != StartFullscreen::Step::Go) return;
  if (window_->fullscreen()) return;
  kLog.info("window: opening fullscreen 1:1, as this session was set to", {{"screens", *monitors}, {"windows", open}});
  fullscreen_every_screen();
}

void ViewerApp::save_placement(bool force, Instant now) {
  if (!placement_.save_due(now, force)) return;
  const std::optional<std::string> destination = setup_.prefs->destination();
  if (!destination || !window_) return;
  const std::vector<settings::DisplayRect> displays = display_rects(win::list_displays());
  settings::MonitorWindows windows;
  if (auto session = measure_placement(*window_)) windows.emplace(0, *session);
  bool fullscreen = window_->fullscreen();
  for (const auto& extra : extras_.all()) {
    if (auto place = measure_placement(*extra->window)) windows.emplace(extra->monitor, *place);
    fullscreen = fullscreen || extra->window->fullscreen();
  }
  const Result<> saved = settings::update([&](settings::Settings& stored) {
    settings::record_placement(stored, *destination, displays, windows, fullscreen, now_unix_ms());
  });
  if (!saved) {
    kLog.warn("window: could not save where the windows are", {{"error", saved.error()}});
    return;
  }
  kLog.debug("window: placement saved", {{"windows", windows.size()}, {"fullscreen", fullscreen}});
}

}  // namespace tavrel::window
