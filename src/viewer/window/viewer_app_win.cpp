#include "viewer/window/viewer_app_win.hpp"

#include <format>

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/base/panic.hpp"
#include "common/base/text.hpp"
#include "common/env/setting.hpp"
#include "playback/present/surface_choice.hpp"
#include "stream/prefs/viewer_prefs.hpp"
#include "viewer/input/keyboard_hook.hpp"

namespace tavrel::window {
namespace {

constexpr log::Target kLog{"vesk_client"};

std::string size_text(uint32_t width, uint32_t height) { return std::format("{}x{}", width, height); }

present::HdrChoice hdr_choice() {
  const auto env = env::var("TAVREL_HDR");
  return present::effective_hdr_choice(prefs::viewer_prefs().get(prefs::Switch::Hdr),
                                       env ? present::parse_switch(*env) : std::nullopt);
}

// What the session asks the host for: 10 bits only where the GPU shows them, HDR10 by the presenter's rule.
session::PresenterFacts presenter_facts() {
  session::PresenterFacts facts{.surface_10bit = present::gpu_can_show_ten_bit(), .hdr10 = false};
  if (const auto readiness = present::hdr_readiness()) {
    facts.hdr10 = present::asks_for_hdr10(readiness->pq_capable, hdr_choice(), readiness->display);
  }
  return facts;
}

// The whole monitor that holds the window, in physical pixels; none when Windows cannot say.
std::optional<wire::Size> monitor_size(HWND window) {
  MONITORINFO info{.cbSize = sizeof(MONITORINFO)};
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return std::nullopt;
  return wire::Size{static_cast<uint32_t>(info.rcMonitor.right - info.rcMonitor.left),
                    static_cast<uint32_t>(info.rcMonitor.bottom - info.rcMonitor.top)};
}

// A lost device and a present that failed end the window; any other failure drops that one picture.
bool ends_the_window(const Error& error) {
  return error.find<present::DeviceLost>() != nullptr || error.message().starts_with("presenting the frame");
}

video::DecodedFrame blank_picture(uint32_t width, uint32_t height) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  return video::CpuFrame{.bytes = Bytes(size_t{width} * height * 4, 0),
                         .pts_ms = 0,
                         .width = width,
                         .height = height,
                         .format = video::FrameFormat::Bgra8};
}

}  // namespace

ViewerApp::ViewerApp(win::EventLoop& loop, AppSetup setup)
    : loop_(loop),
      setup_(std::move(setup)),
      title_(setup_.title),
      title_updated_at_(Clock::now()),
      pace_(Clock::now()),
      input_([this](const wire::InputEvent& event) { return deliver(event); }, input::KeyboardHook::process()),
      fullscreen_(input_, menu_hooks_),
      confinement_(Clock::now()),
      stats_looked_at_(Clock::now()) {}

// The presenter draws into the window, so it goes first.
ViewerApp::~ViewerApp() {
  menus_.reset();
  presenter_.reset();
}

void ViewerApp::resumed() {
  if (window_) return;
  const win::WindowOptions options{.title = setup_.title,
                                   .width_points = static_cast<int>(setup_.width),
                                   .height_points = static_cast<int>(setup_.height),
                                   .keeps_system_keys = true};
  auto window = win::Window::create(options, *this, loop_);
  if (!window) panic("window creation: " + window.error().chain());
  const present::PresenterOptions presenter_options{
      .immediate = prefs::viewer_prefs().present_mode() == prefs::PresentMode::Immediate, .hdr_choice = hdr_choice};
  auto presenter =
      present::Presenter::create((*window)->hwnd(), setup_.width, setup_.height, nullptr, presenter_options);
  if (!presenter) panic("presenter creation: " + presenter.error().chain());
  window_ = std::move(*window);
  presenter_ = std::move(*presenter);

  const win::PixelSize client = window_->client_size();
  const wire::Size inner{static_cast<uint32_t>(std::max(client.width, 1)),
                         static_cast<uint32_t>(std::max(client.height, 1))};
  if (setup_.link) {
    setup_.link->slots.render_size->set(inner);
    setup_.link->presenter->set(presenter_facts());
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
  make_menus();
  window_->show();
}

void ViewerApp::on_event(win::Window&, const win::WindowEvent& event) {
  if (!presenter_) return;
  if (auto action = input_.on_session_event(event, input_view(), Clock::now())) carry_out(*action, *window_);
  std::visit(Overloaded{
                 [&](const win::event::Resized& resized) { on_resized(resized.size); },
                 [&](const win::event::CloseRequested&) { loop_.quit(0); },
                 [&](const win::event::Focus& focus) { on_focus(focus.focused); },
                 [&](const win::event::Redraw&) { redraw(Clock::now()); },
                 [](const auto&) {},
             },
             event);
}

// The fullscreen keys; the other shortcuts' actions come with the menus that share them.
void ViewerApp::carry_out(const input::KeyAction& action, win::Window& window) {
  std::visit(Overloaded{
                 [&](const input::ToggleFullscreen&) {
                   if (&window == window_.get()) return set_session_fullscreen(!window.fullscreen());
                   for (const auto& extra : extras_) {
                     if (extra->window.get() == &window) fullscreen_.set_extra(*extra, !window.fullscreen());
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

bool ViewerApp::session_fullscreen() const { return window_ && window_->fullscreen(); }

void ViewerApp::set_session_fullscreen(bool on) {
  if (window_) fullscreen_.set_session(*window_, on);
}

void ViewerApp::fullscreen_every_screen() {
  fullscreen_.every_screen(window_set(), setup_.link ? setup_.link->slots.host_layout.get() : nullptr, false);
}

void ViewerApp::leave_fullscreen_everywhere() { fullscreen_.leave_everywhere(window_set()); }

uint16_t ViewerApp::windows_shown() const { return static_cast<uint16_t>((window_ ? 1 : 0) + extras_.size()); }

std::optional<ClipDecision> ViewerApp::pointer_confinement() const { return confinement_.last(); }

bool ViewerApp::pen_goes_as_pen() const { return pen_.as_pen; }

void ViewerApp::on_resized(win::PixelSize size) {
  const win::PixelSize render{std::max(size.width, 1), std::max(size.height, 1)};
  if (last_render_size_ != render) {
    last_render_size_ = render;
    const auto width = static_cast<uint32_t>(render.width);
    const auto height = static_cast<uint32_t>(render.height);
    if (setup_.link) setup_.link->slots.render_size->set({width, height});
    kLog.debug("client: window resized; telling the host its new render target",
               {{"window", size_text(width, height)}});
    send_command(media::ResizeCommand{.width = width, .height = height, .monitor = 0});
  }
  if (auto resized = presenter_->resize(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height));
      !resized) {
    kLog.warn("present: the surface did not take the window's new size", {{"error", resized.error()}});
  }
  size_changed_ = true;
  loop_.frames().request_now();
}

input::WindowView ViewerApp::input_view() const {
  input::WindowView view{
      .sizes = std::nullopt,
      .monitor = 0,
      .fullscreen = false,
      .swap_ctrl_meta = prefs::viewer_prefs().get(prefs::Switch::SwapCtrlMeta) == prefs::TriState::On};
  if (presenter_) {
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
  return (*sender)->try_send(event) ? input::Delivery::Sent : input::Delivery::Refused;
}

void ViewerApp::on_focus(bool focused) {
  session_focused_ = focused;
  focus_changed_ = true;
  loop_.frames().request_now();
}

// The host slows down and keeps quiet while no viewer window has the keyboard; the menus keep the sound.
void ViewerApp::apply_focus() {
  focus_changed_ = false;
  if (menus_) menus_->apply_focus(session_focused_);
}

void ViewerApp::about_to_wait(Instant now) {
  if (!presenter_) return;
  if (focus_changed_) apply_focus();
  input_.after_batch();
  if (menus_) menus_->after_batch();
  if (loop_.quitting()) return;
  const bool new_frame = setup_.frames->waiting(0) || (menus_ && menus_->layer_changed());
  const bool over = session_over(gave_up(), menus_ ? menus_->notice_since() : notice_since_, now);
  const Pace pace = pace_.decide(now, new_frame, over);
  if (pace.became_over) kLog.info("window: the session is over; redrawing only when something happens");
  if (pace.redraw) redraw(now);
  if (now - title_updated_at_ >= std::chrono::seconds(1)) update_title(now, status_text());
  if (!loop_.quitting()) loop_.frames().request_at(pace.wake_at);
}

void ViewerApp::redraw(Instant now) {
  input_.send_hooked_keys();
  const std::optional<std::string> status = status_text();
  std::vector<std::string> lines;  // the help, statistics and notices join here
  const menus::LayerPaint* layer = nullptr;
  if (menus_) {
    menus_->before_redraw();
    if (setup_.link) menus_->look_at_host(setup_.link->slots.host_layout->get().monitors, now);
    lines = menus_->overlay_lines(now);
    layer = menus_->layer();
  }
  redraw_picture(now, status, std::move(lines), layer);
  if (menus_) menus_->after_redraw();
  look_at_stats(now);
}

void ViewerApp::redraw_picture(Instant now, const std::optional<std::string>& status, std::vector<std::string> lines,
                               const menus::LayerPaint* layer) {
  if (auto taken = setup_.frames->take(0)) {
    draw_new_frame(std::move(*taken), std::move(lines), now, layer);
  } else if (status) {
    draw_status(*status, std::move(lines), layer);
  } else if (has_picture_ && (lines != drawn_lines_ || size_changed_ || layer || layer_drawn_)) {
    // A still desktop: the overlay, the fly-out or the size changed, so the last picture is drawn again.
    layer_drawn_ = layer != nullptr;
    if (auto drawn = presenter_->redraw(lines, layer); !drawn && ends_the_window(drawn.error())) {
      return end_on_failure(std::move(drawn).error());
    }
    drawn_lines_ = std::move(lines);
    size_changed_ = false;
  }
}

void ViewerApp::draw_new_frame(FrameSource::Taken taken, std::vector<std::string> lines, Instant now,
                               const menus::LayerPaint* layer) {
  presenter_->set_stream_colour(taken.colour);
  const Instant upload_started = Clock::now();
  layer_drawn_ = layer != nullptr;
  if (auto drawn = presenter_->upload_frame(taken.frame, lines, layer); !drawn) {
    if (ends_the_window(drawn.error())) return end_on_failure(std::move(drawn).error());
    kLog.warn("present: a picture was dropped", {{"error", drawn.error()}});
    return;
  }
  has_picture_ = true;
  drawn_lines_ = std::move(lines);
  size_changed_ = false;
  ++frames_presented_;
  last_present_at_ = now;
  if (menus_) menus_->stats().on_presented(static_cast<uint32_t>(whole_us(Clock::now() - upload_started)));
}

// Before the first picture, or while the stream stalls: the status over the last picture, or over a blank one.
void ViewerApp::draw_status(const std::string& status, std::vector<std::string> lines, const menus::LayerPaint* layer) {
  lines.push_back(std::format("{} SESSION {}", spinner_char(Clock::now()), ascii_upper(status)));
  Result<> drawn;
  if (has_picture_) {
    drawn = presenter_->redraw(lines, layer);
  } else {
    if (!placeholder_) placeholder_ = blank_picture(setup_.width, setup_.height);
    drawn = presenter_->upload_frame(*placeholder_, lines, layer);
  }
  if (!drawn) kLog.debug("present: the status line was not drawn", {{"error", drawn.error()}});
  drawn_lines_ = std::move(lines);
}

void ViewerApp::update_title(Instant now, const std::optional<std::string>& status) {
  const TitleFacts facts{
      .status = status,
      .error = setup_.link ? setup_.link->slots.error->get() : std::nullopt,
      .fps_in_title = prefs::viewer_prefs().get(prefs::Switch::FpsInTitle) == prefs::TriState::On,
      .frames_presented = frames_presented_,
      .elapsed = now - title_updated_at_,
      .spinner = spinner_char(now),
  };
  if (auto title = title_.decide(facts)) window_->set_title(*title);
  frames_presented_ = 0;
  title_updated_at_ = now;
}

std::optional<std::string> ViewerApp::status_text() const {
  if (!setup_.link) return std::nullopt;
  return session_status_text(setup_.link->slots.status->get());
}

bool ViewerApp::gave_up() const {
  return setup_.link && std::holds_alternative<session::GaveUp>(setup_.link->slots.status->get());
}

void ViewerApp::send_command(media::SessionCommand command) const {
  if (!setup_.link) return;  // the demo has no session to tell
  auto sender = setup_.link->slots.commands->lock();
  if (*sender) (void)(*sender)->try_send(std::move(command));
}

void ViewerApp::end_on_failure(Error error) {
  kLog.error("present failed: " + error.chain());
  failure_ = std::move(error).context("presenting the session window");
  loop_.quit(1);
}

}  // namespace tavrel::window
