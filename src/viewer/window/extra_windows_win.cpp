#include "viewer/window/extra_windows_win.hpp"

#include <shellapi.h>

#include <format>
#include <utility>

#include "common/base/log.hpp"
#include "common/win/scale_drag.hpp"
#include "viewer/input/pen_window_win.hpp"
#include "viewer/window/window_placement_win.hpp"

namespace tavrel::window {
namespace {

constexpr log::Target kLog{"vesk_client"};

std::string monitor_title(const std::string& base, uint16_t monitor) {
  return std::format("{} - Monitor {}", base, monitor + 1);
}

win::WindowOptions window_options(uint16_t monitor, const ExtraSetup& setup) {
  win::WindowOptions options{.title = monitor_title(setup.base_title, monitor),
                             .width_points = static_cast<int>(setup.width),
                             .height_points = static_cast<int>(setup.height),
                             .keeps_system_keys = true,
                             .reads_touch = true};
  if (setup.saved) {
    if (auto saved = setup.saved->find(monitor); saved != setup.saved->end()) options.place = place_of(saved->second);
  }
  return options;
}

uint32_t whole_ms(Duration gap) {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count());
}

}  // namespace

size_t ExtraWindows::open_streamed(const std::vector<uint16_t>& streamed, const ExtraSetup& setup, Instant now) {
  owner_.check();
  std::vector<uint16_t> showing;
  for (const auto& extra : windows_) showing.push_back(extra->monitor);
  const ExtraMonitorGate::Plan plan = gate_.plan(streamed, showing, now);
  if (plan.over_limit) {
    kLog.warn(
        "session: the host is streaming more screens than this client will open windows for; the rest are decoded "
        "and not shown",
        {{"monitor", *plan.over_limit}, {"showing", windows_.size() + 1}});
  }
  size_t opened = 0;
  for (const uint16_t monitor : plan.open) {
    auto extra = open(monitor, setup);
    if (!extra) {
      gate_.failed(monitor, now);
      continue;
    }
    gate_.opened(monitor);
    kLog.info("session: showing an additional host monitor in its own window", {{"monitor", monitor}});
    if (setup.pens) (void)input::read_pen_on((*extra)->window->hwnd(), *setup.pens);
    // Listed before it shows, so that the focus it takes on showing is heard.
    win::Window& window = *(*extra)->window;
    windows_.push_back(std::move(*extra));
    window.show();
    ++opened;
  }
  return opened;
}

void ExtraWindows::drop_unshown(const std::vector<uint16_t>& streamed, FrameSource& frames) const {
  owner_.check();
  std::vector<uint16_t> showing;
  for (const auto& extra : windows_) showing.push_back(extra->monitor);
  for (const uint16_t monitor : streamed) {
    if (gate_.may_show(monitor, showing)) continue;
    if (auto taken = frames.take(monitor)) frames.give_back(std::move(taken->frame));
  }
}

Result<std::unique_ptr<ExtraWindow>> ExtraWindows::open(uint16_t monitor, const ExtraSetup& setup) {
  auto window = win::Window::create(window_options(monitor, setup), handler_, loop_);
  if (!window) {
    kLog.error("session: could not open a window for an additional monitor",
               {{"monitor", monitor}, {"error", window.error().chain()}});
    return fail(std::move(window).error());
  }
  win::watch_display_drags((*window)->hwnd(), "additional monitor");
  if (setup.takes_files) DragAcceptFiles((*window)->hwnd(), TRUE);
  if (!setup.session_presenter) return fail("no session presenter yet");
  auto presenter = present::Presenter::create((*window)->hwnd(), setup.width, setup.height,
                                              setup.session_presenter->context(), setup.presenter_options);
  if (!presenter) {
    kLog.error("session: could not open a renderer for an additional monitor",
               {{"monitor", monitor}, {"error", presenter.error().chain()}});
    return fail(std::move(presenter).error());
  }
  // Without a remembered place a window would open just where the session window is and hide it: the next one in
  // the cascade, down and to the right, keeps every title bar in sight.
  const bool remembered = setup.saved && setup.saved->contains(monitor);
  if (!remembered && setup.session_frame) {
    const int step = static_cast<int>(48 * (*window)->scale()) * static_cast<int>(windows_.size() + 1);
    (*window)->move_to(setup.session_frame->left + step, setup.session_frame->top + step);
  }
  auto extra = std::make_unique<ExtraWindow>();
  extra->monitor = monitor;
  extra->window = std::move(*window);
  extra->presenter = std::move(*presenter);
  return extra;
}

void ExtraWindows::remake_presenters(const present::Presenter& session, const present::PresenterOptions& options) {
  owner_.check();
  std::erase_if(windows_, [&](const std::unique_ptr<ExtraWindow>& extra) {
    const uint32_t width = extra->presenter->picture_width();
    const uint32_t height = extra->presenter->picture_height();
    extra->presenter.reset();  // a window takes one swap chain at a time
    auto presenter = present::Presenter::create(extra->window->hwnd(), width, height, session.context(), options);
    if (!presenter) {
      kLog.error("session: could not open a renderer for an additional monitor",
                 {{"monitor", extra->monitor}, {"error", presenter.error().chain()}});
      return true;
    }
    extra->presenter = std::move(*presenter);
    extra->still.forget();
    return false;
  });
}

ExtraWindow* ExtraWindows::find(const win::Window& window) const {
  owner_.check();
  for (const auto& extra : windows_) {
    if (extra->window.get() == &window) return extra.get();
  }
  return nullptr;
}

ExtraWindow* ExtraWindows::find_native(uintptr_t hwnd) const {
  owner_.check();
  for (const auto& extra : windows_) {
    if (reinterpret_cast<uintptr_t>(extra->window->hwnd()) == hwnd) return extra.get();
  }
  return nullptr;
}

void ExtraWindows::close(const ExtraWindow& extra) {
  owner_.check();
  kLog.info(
      "session: closing the window for an additional monitor; it stays closed for                      this session, "
      "and the host keeps sending it until the next connect",
      {{"monitor", extra.monitor}});
  gate_.closed_by_person(extra.monitor);
  std::erase_if(windows_, [&](const auto& window) { return window.get() == &extra; });
}

void ExtraWindows::draw(ExtraWindow& extra, FrameSource& frames, const std::vector<std::string>& lines, Instant now) {
  owner_.check();
  auto taken = frames.take(extra.monitor);
  if (!taken) return draw_again(extra, lines, now);
  extra.presenter->set_stream_colour(taken->colour);
  auto drawn = extra.presenter->upload_frame(taken->frame, lines);
  frames.give_back(std::move(taken->frame));
  if (!drawn) {
    kLog.error("present failed on an additional monitor", {{"monitor", extra.monitor}, {"error", drawn.error()}});
    return;
  }
  extra.still.drawn(now, lines);
  ++extra.title_presents;
  ++extra.presents;
  if (extra.last_present_at) extra.max_gap_ms = std::max(extra.max_gap_ms, whole_ms(now - *extra.last_present_at));
  extra.last_present_at = now;
  if (!std::exchange(extra.first_frame_drawn, true)) {
    kLog.info(
        "session: first frame drawn on an additional monitor",
        {{"monitor", extra.monitor},
         {"size", std::visit([](const auto& f) { return std::format("{}x{}", f.width, f.height); }, taken->frame)},
         {"pts_ms", std::visit([](const auto& f) { return f.pts_ms; }, taken->frame)}});
  }
}

// The presenter keeps the last picture in its own textures, so drawing it again needs nothing from the decoder.
void ExtraWindows::draw_again(ExtraWindow& extra, const std::vector<std::string>& lines, Instant now) {
  if (!extra.still.due(now, lines)) return;
  auto drawn = extra.presenter->redraw(lines);
  extra.still.drawn(now, lines);  // a failure is tried again a second later, not in every batch
  // Said once while the redraws go on failing: a still desktop would otherwise log the line every second.
  if (!drawn && !std::exchange(extra.redraw_failed, true)) {
    kLog.error("present failed on an additional monitor", {{"monitor", extra.monitor}, {"error", drawn.error()}});
  }
  if (drawn) extra.redraw_failed = false;
}

void ExtraWindows::update_titles(const std::string& base_title, bool fps_in_title, Instant now) {
  owner_.check();
  const Duration elapsed = now - titles_at_;
  if (elapsed < std::chrono::seconds(1)) return;
  const double secs = std::chrono::duration<double>(elapsed).count();
  for (const auto& extra : windows_) {
    if (fps_in_title) {
      extra->window->set_title(
          std::format("{} - {:.0f} fps", monitor_title(base_title, extra->monitor), extra->title_presents / secs));
      extra->title_has_fps = true;
    } else if (std::exchange(extra->title_has_fps, false)) {
      extra->window->set_title(monitor_title(base_title, extra->monitor));
    }
    extra->title_presents = 0;
  }
  titles_at_ = now;
}

void ExtraWindows::follow_painted_pointer(bool host_paints) {
  owner_.check();
  for (const auto& extra : windows_) {
    if (extra->pointer_hidden == host_paints && !extra->pointer_refresh) continue;
    extra->pointer_refresh = false;
    const bool changed = extra->pointer_hidden != host_paints;
    extra->pointer_hidden = host_paints;
    extra->window->show_pointer(!host_paints);
    if (changed) {
      kLog.info("cursor: this monitor's window follows the session's painted pointer",
                {{"monitor", extra->monitor}, {"hidden", host_paints}});
    }
  }
}

std::vector<std::string> ExtraWindows::take_rates() {
  owner_.check();
  std::vector<std::string> rates;
  for (const auto& extra : windows_) {
    rates.push_back(std::format("m{}:{} gap{}ms", extra->monitor, extra->presents, extra->max_gap_ms));
    extra->presents = 0;
    extra->max_gap_ms = 0;
  }
  return rates;
}

}  // namespace tavrel::window
