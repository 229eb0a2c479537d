#include "viewer/window/viewer_app_win.hpp"

#include <format>

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/base/panic.hpp"
#include "common/base/text.hpp"
#include "common/win/scale_drag.hpp"
#include "playback/present/surface_choice.hpp"
#include "redirect/usb/usb_lane_service.hpp"
#include "redirect/webauthn/window_prompt.hpp"
#include "stream/lanes/clipboard_watcher.hpp"
#include "stream/prefs/viewer_prefs.hpp"
#include "viewer/input/keyboard_hook.hpp"
#include "viewer/input/pen_window_win.hpp"
#include "viewer/input/pointer_stats.hpp"
#include "viewer/window/feature_notices.hpp"

namespace tavrel::window {
namespace {

constexpr log::Target kLog{"vesk_client"};
constexpr log::Target kPenLog{"vesk_client::pen"};

std::string size_text(uint32_t width, uint32_t height) { return std::format("{}x{}", width, height); }

present::HdrChoice hdr_choice(const prefs::ViewerPrefs& preferences, std::optional<bool> hdr_switch) {
  return present::effective_hdr_choice(preferences.get(prefs::Switch::Hdr), hdr_switch);
}

// What the session asks the host for: 10 bits only where the GPU shows them, HDR10 by the presenter's rule.
session::PresenterFacts presenter_facts(const AppSetup& setup, const present::Presenter& presenter) {
  const present::HdrReadiness& readiness = presenter.hdr_readiness();
  return {.surface_10bit = present::gpu_can_show_ten_bit(),
          .hdr10 = present::asks_for_hdr10(readiness.pq_capable, hdr_choice(*setup.prefs, setup.hdr_switch),
                                           readiness.display)};
}

present::PresenterOptions presenter_options(const AppSetup& setup) {
  return {.immediate = setup.prefs->present_mode() == prefs::PresentMode::Immediate,
          .hdr_choice = [prefs = setup.prefs, hdr = setup.hdr_switch] { return hdr_choice(*prefs, hdr); },
          .surface_10bit = setup.surface_10bit,
          .zero_copy_refusal = setup.zero_copy_refusal};
}

// The session window's presenter, which makes the device that the further windows share.
Result<std::unique_ptr<present::Presenter>> session_presenter(HWND window, uint32_t width, uint32_t height,
                                                              const AppSetup& setup) {
  return present::Presenter::create(window, width, height, nullptr, presenter_options(setup));
}

// The whole monitor that holds the window, in physical pixels; none when Windows cannot say.
std::optional<wire::Size> monitor_size(HWND window) {
  MONITORINFO info{.cbSize = sizeof(MONITORINFO)};
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return std::nullopt;
  return wire::Size{static_cast<uint32_t>(info.rcMonitor.right - info.rcMonitor.left),
                    static_cast<uint32_t>(info.rcMonitor.bottom - info.rcMonitor.top)};
}

}  // namespace

ViewerApp::ViewerApp(win::EventLoop& loop, AppSetup setup)
    : loop_(loop),
      setup_(std::move(setup)),
      extras_(*this, loop_),
      title_(setup_.title),
      title_updated_at_(Clock::now()),
      pace_(Clock::now()),
      input_([this](const wire::InputEvent& event) { return deliver(event); }, input::KeyboardHook::process()),
      fullscreen_(input_, menu_hooks_),
      confinement_(Clock::now()),
      stats_looked_at_(Clock::now()) {
  if (setup_.link) host_pointer_.emplace(setup_.link->cursor, Clock::now());
}

// The presenter draws into the window, so it goes first; the further windows go before the device they share, and
// the menus' fly-out before the presenter whose device it draws with.
ViewerApp::~ViewerApp() {
  menus_.reset();
  extras_.close_all();
  presenter_.reset();
}

void ViewerApp::resumed() {
  owner_.check();
  if (window_) return;
  const win::WindowOptions options{.title = setup_.title,
                                   .width_points = static_cast<int>(setup_.width),
                                   .height_points = static_cast<int>(setup_.height),
                                   .keeps_system_keys = true,
                                   .reads_touch = true};
  auto window = win::Window::create(options, *this, loop_);
  if (!window) panic("window creation: " + window.error().chain());
  auto presenter = session_presenter((*window)->hwnd(), setup_.width, setup_.height, setup_);
  if (!presenter) panic("presenter creation: " + presenter.error().chain());
  window_ = std::move(*window);
  presenter_ = std::move(*presenter);
  make_menus();
  win::watch_display_drags(window_->hwnd(), "session");
  if (setup_.link && setup_.link->files) DragAcceptFiles(window_->hwnd(), TRUE);  // files dropped go to the desktop
  (void)input::read_pen_on(window_->hwnd(), pens_);

  const win::PixelSize client = window_->client_size();
  const wire::Size inner{static_cast<uint32_t>(std::max(client.width, 1)),
                         static_cast<uint32_t>(std::max(client.height, 1))};
  if (setup_.link) {
    setup_.link->slots.render_size->set(inner);
    setup_.link->presenter->set(presenter_facts(setup_, *presenter_));
  }
  last_render_size_ = client;
  if (auto starter = std::exchange(setup_.starter, std::nullopt)) {
    const std::optional<wire::Size> monitor = monitor_size(window_->hwnd());
    wire::Size asked{setup_.width, setup_.height};
    if (monitor && monitor->first != 0 && monitor->second != 0) asked = *monitor;
    const std::optional<std::string> measured =
        monitor ? std::optional(size_text(monitor->first, monitor->second)) : std::nullopt;
    kLog.info("client: the render target is the WINDOW; the monitor is what MATCH THE DISPLAY would use",
              {{"window", size_text(inner.first, inner.second)},
               {"monitor", measured},
               {"scale_factor", window_->scale()},
               {"asking_host_for", size_text(asked.first, asked.second)}});
    (*starter)(asked.first, asked.second);
  }
  // Made while the session reaches its host, which then encodes its first picture.
  if (setup_.link) decoder_device_.begin(setup_.decode);
  window_->show();
}

// The device is gone (a driver update, a GPU reset): every window's presenter is made again on a new one, as at
// start-up, and the fly-out, which draws with the device, with them. The next picture of each monitor shows there.
void ViewerApp::remake_presenters(const Error& lost) {
  kLog.warn("present: the GPU device was lost; making the presenters again", {{"error", lost}});
  if (menus_) menus_->fullscreen_changed(false, nullptr, nullptr, window_->scale());
  const uint32_t width = presenter_->picture_width();
  const uint32_t height = presenter_->picture_height();
  presenter_.reset();  // a window takes one swap chain at a time
  auto presenter = session_presenter(window_->hwnd(), width, height, setup_);
  if (!presenter) {
    extras_.close_all();
    return end_on_failure(std::move(presenter).error().context("making the presenter again after the device was lost"));
  }
  presenter_ = std::move(*presenter);
  extras_.remake_presenters(*presenter_, presenter_options(setup_));
  if (menus_ && window_->fullscreen()) {
    const auto& gpu = presenter_->context();
    menus_->fullscreen_changed(true, gpu->device.Get(), gpu->context.Get(), window_->scale());
  }
  has_picture_ = false;
  again_at_.reset();
  remade_unproven_ = true;
}

void ViewerApp::on_event(win::Window& window, const win::WindowEvent& event) {
  owner_.check();
  if (!presenter_) return;
  if (std::holds_alternative<win::event::Resized>(event) || std::holds_alternative<win::event::Moved>(event)) {
    placement_.moved(Clock::now());
  }
  if (&window != window_.get()) {
    if (ExtraWindow* extra = extras_.find(window)) on_extra_event(*extra, event);
    return;
  }
  // Once the session is over the loop no longer redraws on its own; whatever happens to the window then draws it
  // again, so that the last status stays in sight.
  if (!std::holds_alternative<win::event::Redraw>(event) &&
      session_over(gave_up(), notices_.since(Clock::now()), Clock::now())) {
    InvalidateRect(window_->hwnd(), nullptr, FALSE);
  }
  if (auto action = input_.on_session_event(event, input_view(), Clock::now())) carry_out(*action, *window_);
  std::visit(Overloaded{
                 [&](const win::event::Resized& resized) { on_resized(resized.size); },
                 [&](const win::event::CloseRequested&) { loop_.quit(0); },
                 [&](const win::event::Focus& focus) { on_focus(focus.focused); },
                 [&](const win::event::Redraw&) {
                   shown_lost_ = true;  // the system asks for the picture: what the window showed may be gone
                   redraw(Clock::now());
                 },
                 [](const auto&) {},
             },
             event);
}

void ViewerApp::on_extra_event(ExtraWindow& extra, const win::WindowEvent& event) {
  if (auto action = input_.on_extra_event(event, extra_view(extra))) carry_out(*action, *extra.window);
  std::visit(Overloaded{
                 [&](const win::event::Resized& resized) {
                   const auto width = static_cast<uint32_t>(resized.size.width);
                   const auto height = static_cast<uint32_t>(resized.size.height);
                   if (auto done = extra.presenter->resize(width, height); !done) {
                     kLog.warn("present: the surface did not take the window's new size", {{"error", done.error()}});
                   }
                   extra.still.lost();  // the new buffers hold no picture
                   send_command(sinks::ResizeCommand{.width = width, .height = height, .monitor = extra.monitor});
                 },
                 [&](const win::event::CloseRequested&) {
                   fullscreen_.window_closed(extra);
                   extras_.close(extra);  // `extra` is gone from here on
                 },
                 [&](const win::event::Focus& focus) {
                   extra.focused = focus.focused;
                   extra.pointer_refresh = true;
                   focus_changed_ = true;
                 },
                 [&](const win::event::PointerEntered&) { extra.pointer_refresh = true; },
                 [&](const win::event::Redraw&) {
                   const Instant now = Clock::now();
                   extra.still.lost();  // the system asks for the picture: what the window showed may be gone
                   extras_.draw(extra, *setup_.frames, notice_lines(now), now);
                 },
                 [](const auto&) {},
             },
             event);
}

input::WindowView ViewerApp::extra_view(const ExtraWindow& extra) const {
  const present::Presenter& presenter = *extra.presenter;
  return {.sizes = input::ViewSizes{.picture_width = presenter.picture_width(),
                                    .picture_height = presenter.picture_height(),
                                    .window_width = presenter.window_width(),
                                    .window_height = presenter.window_height()},
          .monitor = extra.monitor,
          .fullscreen = extra.window->fullscreen(),
          .swap_ctrl_meta = setup_.prefs->get(prefs::Switch::SwapCtrlMeta) == prefs::TriState::On};
}

// The board holds each notice, whoever chose it, to a few hundred bytes.
void ViewerApp::show_notice(std::string text, Instant now) {
  owner_.check();
  notices_.show(std::move(text), now);
  loop_.frames().request_now();
}

std::vector<std::string> ViewerApp::notice_lines(Instant now) const { return notices_.lines(now); }

// The fullscreen keys; the other shortcuts' actions come with the menus that share them.
void ViewerApp::carry_out(const input::KeyAction& action, win::Window& window) {
  std::visit(
      Overloaded{
          [&](const input::ToggleFullscreen&) {
            const bool was = window.fullscreen();
            if (&window == window_.get()) {
              const auto display = monitor_size(window.hwnd());
              kLog.info(
                  "f11: toggling fullscreen",
                  {{"was_fullscreen", was},
                   {"monitor", display ? std::optional(size_text(display->first, display->second)) : std::nullopt}});
              set_session_fullscreen(!was);
              const win::PixelSize inner = window.client_size();
              kLog.info(
                  "f11: after toggle",
                  {{"now_fullscreen", window.fullscreen()},
                   {"inner", size_text(static_cast<uint32_t>(inner.width), static_cast<uint32_t>(inner.height))}});
              return;
            }
            if (ExtraWindow* extra = extras_.find(window)) {
              kLog.info("f11: toggling this screen's window", {{"monitor", extra->monitor}, {"fullscreen", !was}});
              fullscreen_.set_extra(*extra, !was);
            }
          },
          [&](const input::LeaveFullscreen&) { leave_fullscreen_everywhere(); },
          [&](const input::ShortcutPress& press) {
            if (press.shortcut == input::Shortcut::FullscreenEveryScreen) return fullscreen_every_screen();
            if (menus_) menus_->on_shortcut(press);
          },
      },
      action);
}

bool ViewerApp::session_fullscreen() const {
  owner_.check();
  return window_ && window_->fullscreen();
}

void ViewerApp::set_session_fullscreen(bool on) {
  owner_.check();
  if (window_) fullscreen_.set_session(*window_, on);
}

void ViewerApp::fullscreen_every_screen() {
  owner_.check();
  fullscreen_.every_screen(window_set(), setup_.link ? setup_.link->slots.host_layout.get() : nullptr, false);
}

void ViewerApp::leave_fullscreen_everywhere() {
  owner_.check();
  fullscreen_.leave_everywhere(window_set());
}

uint16_t ViewerApp::windows_shown() const {
  owner_.check();
  return static_cast<uint16_t>((window_ ? 1 : 0) + extras_.all().size());
}

std::optional<ClipDecision> ViewerApp::pointer_confinement() const {
  owner_.check();
  return confinement_.last();
}

bool ViewerApp::pen_goes_as_pen() const {
  owner_.check();
  return pen_.as_pen;
}

void ViewerApp::on_resized(win::PixelSize size) {
  const win::PixelSize render{std::max(size.width, 1), std::max(size.height, 1)};
  if (last_render_size_ != render) {
    last_render_size_ = render;
    const auto width = static_cast<uint32_t>(render.width);
    const auto height = static_cast<uint32_t>(render.height);
    if (setup_.link) setup_.link->slots.render_size->set({width, height});
    kLog.debug("client: window resized; telling the host its new render target",
               {{"window", size_text(width, height)}});
    send_command(sinks::ResizeCommand{.width = width, .height = height, .monitor = 0});
  }
  if (auto resized = presenter_->resize(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height));
      !resized) {
    kLog.warn("present: the surface did not take the window's new size", {{"error", resized.error()}});
  }
  shown_lost_ = true;
  loop_.frames().request_now();
}

input::WindowView ViewerApp::input_view() const {
  input::WindowView view{.sizes = std::nullopt,
                         .monitor = 0,
                         .fullscreen = false,
                         .swap_ctrl_meta = setup_.prefs->get(prefs::Switch::SwapCtrlMeta) == prefs::TriState::On};
  if (presenter_) {
    view.fullscreen = window_ && window_->fullscreen();
    view.sizes = input::ViewSizes{.picture_width = presenter_->picture_width(),
                                  .picture_height = presenter_->picture_height(),
                                  .window_width = presenter_->window_width(),
                                  .window_height = presenter_->window_height()};
  }
  return view;
}

input::Delivery ViewerApp::deliver(const wire::InputEvent& event) const {
  if (!setup_.link) return input::Delivery::NoSession;  // the demo sends nothing anywhere
  auto sender = setup_.link->slots.input->lock();
  if (!*sender) return input::Delivery::NoSession;
  // Handed over inside the message that made it: the stamp is the window's taking of that message.
  return (*sender)->try_send(wire::TakenInput(event, Clock::now())) ? input::Delivery::Sent : input::Delivery::Refused;
}

void ViewerApp::on_focus(bool focused) {
  session_focused_ = focused;
  focus_changed_ = true;
  loop_.frames().request_now();
}

// The host slows down and keeps quiet while no viewer window has the keyboard; the menus keep the sound.
void ViewerApp::apply_focus(Instant now) {
  focus_changed_ = false;
  const bool focused = session_focused_ || std::ranges::any_of(extras_.all(), [](const auto& e) { return e->focused; });
  if (menus_) menus_->apply_focus(focused);
  // The clipboard crosses, and the security-key worker admits a call, only while one of these windows has the
  // keyboard. Only a change is written: until the first one no window is known to have it or not, and this
  // computer's clipboard still crosses.
  if (setup_.link) setup_.link->slots.focus->set(focused, now);
}

void ViewerApp::about_to_wait(Instant now) {
  owner_.check();
  if (!presenter_) return;
  take_pen_samples();
  if (focus_changed_) apply_focus(now);
  input_.after_batch();
  if (menus_) menus_->after_batch();
  if (auto chosen = menus_ ? menus_->take_notice() : std::nullopt) show_notice(*std::move(chosen), now);
  const auto file_notice = [&]() -> std::optional<std::string> {
    return setup_.link && setup_.link->files ? setup_.link->files->take_pending_notice() : std::nullopt;
  };
  if (setup_.link && take_feature_notices(notices_, file_notice, *setup_.link->prompts, *setup_.link->usb, now)) {
    loop_.frames().request_now();
  }
  if (loop_.quitting()) return;
  confine_pointer(now);
  if (!placement_.read()) read_placement();
  start_fullscreen_if_due(now);
  save_placement(false, now);
  extras_.update_titles(title_.base(), setup_.prefs->get(prefs::Switch::FpsInTitle) == prefs::TriState::On, now);
  open_extra_windows(now);
  extras_.follow_painted_pointer(setup_.link && setup_.link->cursor->embedded());
  if (now - rates_since_ >= std::chrono::seconds(1)) log_rates(now);

  const bool new_frame = setup_.frames->waiting(0) || (menus_ && menus_->layer_changed());
  const bool over = session_over(gave_up(), notices_.since(now), now);
  const Pace pace = pace_.decide(now, new_frame, over);
  if (pace.became_over) kLog.info("window: the session is over; redrawing only when something happens");
  if (pace.redraw) {
    ++primary_redraws_;
    redraw(now);
  }
  redraw_extras();
  if (now - title_updated_at_ >= std::chrono::seconds(1)) update_title(now, status_text());
  if (!loop_.quitting()) loop_.frames().request_at(pace.wake_at);
}

// Once a second: how often the further windows drew, what pointer positions went out, and how the host's own
// pointer moves were handled.
void ViewerApp::log_rates(Instant now) {
  const double secs = std::chrono::duration<double>(now - rates_since_).count();
  rates_since_ = now;
  if (!extras_.empty()) {
    std::string extra;
    for (const std::string& rate : extras_.take_rates()) extra += (extra.empty() ? "" : " ") + rate;
    kLog.info(
        "client: window rates (presents per additional monitor, and the session                      window's own "
        "redraws)",
        {{"primary_redraws", primary_redraws_},
         {"m0_presents", m0_presents_},
         {"m0_gap_ms", m0_gap_ms_},
         {"secs", std::format("{:.2f}", secs)},
         {"extra", extra}});
  }
  primary_redraws_ = m0_presents_ = m0_gap_ms_ = 0;
  if (auto sent = input_.pointer().take_stats(); !sent.empty()) {
    kLog.info(
        "client: pointer positions this client sent (normalized 0..65535; a still                      hand should "
        "spread by ~0)",
        {{"sent", input::sent_pointers_text(sent)}});
  }
  if (!host_pointer_) return;
  WarpStats& warps = host_pointer_->warps();
  const uint32_t swallowed = input_.pointer().take_warps_swallowed();
  if (!warps.any(swallowed)) return;
  kLog.info(
      "cursor: warps (fired = this client moved the real pointer; declined = a warp                      the window "
      "was not entitled to act on; swallowed = a genuine mouse movement                      dropped as the echo of "
      "one)",
      {{"fired", warps.fired},
       {"declined", warps.declined},
       {"swallowed", swallowed},
       {"max_jump_px", std::format("{:.1f}", warps.max_jump_px)}});
  warps.reset();
}

void ViewerApp::exiting() {
  owner_.check();
  save_placement(true, Clock::now());
}

void ViewerApp::take_pen_samples() {
  std::vector<input::PenSample> samples = pens_.take();
  if (samples.empty()) return;
  pen_.host_reads_pens = setup_.link && setup_.link->host_reads_pens->load();
  pen_.pen_as_mouse = setup_.prefs->get(prefs::Switch::PenAsMouse) == prefs::TriState::On;
  for (const input::PenSample& sample : samples) {
    input::MappedPen mapped;
    if (!map_pen(sample, mapped)) continue;
    if (mapped.phase == wire::PenPhase::Down) {
      kPenLog.info("pen: touched down", {{"window_x", sample.x},
                                         {"window_y", sample.y},
                                         {"host_x", mapped.x},
                                         {"host_y", mapped.y},
                                         {"monitor", mapped.monitor}});
    }
    for (const wire::InputEvent& event : input::pen_to_input(pen_, mapped)) input_.send(event);
  }
  if (pen_mode_logged_ == pen_.as_pen) return;
  pen_mode_logged_ = pen_.as_pen;
  const char* reason = pen_.as_pen            ? "sending the pen as a pen, with its pressure and tilt"
                       : pen_.host_reads_pens ? "sending the pen as a mouse (Pen as Mouse is on)"
                                              : "sending the pen as a mouse (the host has not said it reads pens)";
  kPenLog.info(std::string("pen: ") + reason, {{"as_pen", pen_.as_pen}});
}

// The sample's place on the host's picture of the window it came to; none for a window that is no viewer's.
bool ViewerApp::map_pen(const input::PenSample& sample, input::MappedPen& mapped) {
  input::ViewSizes sizes;
  if (sample.window == reinterpret_cast<uintptr_t>(window_->hwnd())) {
    const auto session_sizes = input_view().sizes;
    if (!session_sizes) return false;  // no presenter yet: no picture to map onto
    sizes = *session_sizes;
    input_.pointer().on_session_pen({static_cast<float>(sample.x), static_cast<float>(sample.y)});
    mapped.monitor = 0;
  } else if (const ExtraWindow* extra = extras_.find_native(sample.window)) {
    sizes = *extra_view(*extra).sizes;
    mapped.monitor = extra->monitor;
  } else {
    return false;
  }
  const input::HostPoint point = input::map_pointer(sizes, sample.x, sample.y);
  mapped.x = point.x;
  mapped.y = point.y;
  mapped.phase = sample.phase;
  mapped.pressure = sample.pressure;
  mapped.tilt = sample.tilt;
  mapped.rotation = sample.rotation;
  mapped.buttons = sample.buttons;
  return true;
}

void ViewerApp::open_extra_windows(Instant now) {
  if (!setup_.link) return;
  const ExtraSetup extra_setup{
      .base_title = title_.base(),
      .width = setup_.width,
      .height = setup_.height,
      .session_presenter = presenter_.get(),
      .presenter_options = presenter_options(setup_),
      .saved = &placement_.saved(),
      .session_frame = window_->fullscreen() ? std::nullopt : std::optional(window_->outer_rect()),
      .takes_files = setup_.link && setup_.link->files,
      .pens = &pens_};
  const std::vector<uint16_t> streamed = setup_.frames->streamed();
  const size_t opened = extras_.open_streamed(streamed, extra_setup, now);
  extras_.drop_unshown(streamed, *setup_.frames);
  if (opened == 0) return;
  fullscreen_.windows_opened(window_set(), setup_.link->slots.host_layout.get());
}

std::optional<std::string> ViewerApp::status_text() const {
  if (!setup_.link) return std::nullopt;
  return session_status_text(setup_.link->slots.status->get());
}

bool ViewerApp::gave_up() const {
  return setup_.link && std::holds_alternative<session::GaveUp>(setup_.link->slots.status->get());
}

void ViewerApp::send_command(sinks::SessionCommand command) const {
  if (!setup_.link) return;  // the demo has no session to tell
  auto sender = setup_.link->slots.commands->lock();
  if (*sender) (void)(*sender)->try_send(std::move(command));
}

}  // namespace tavrel::window
