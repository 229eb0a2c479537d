#include <algorithm>
#include <format>
#include <tuple>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "common/win/process_age.hpp"
#include "playback/present/draw_failure.hpp"
#include "stream/prefs/viewer_prefs.hpp"
#include "viewer/window/viewer_app_win.hpp"

// How the session window draws: its picture, the status and notices over it, the further monitors' windows and the
// title bar, each time the loop asks for a redraw.
namespace tavrel::window {
namespace {

constexpr log::Target kLog{"vesk_client"};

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

void ViewerApp::redraw_extras() {
  const Instant now = Clock::now();
  const std::vector<std::string> lines = notice_lines(now);
  for (const auto& extra : extras_.all()) extras_.draw(*extra, *setup_.frames, lines, now);
}

void ViewerApp::redraw(Instant now) {
  input_.send_hooked_keys();
  if (host_pointer_) {
    host_pointer_->apply({.session = *window_,
                          .extras = extras_.all(),
                          .sizes = input_view().sizes,
                          .session_focused = session_focused_,
                          .flyout_has_pointer = menu_hooks_.flyout_has_pointer && menu_hooks_.flyout_has_pointer(),
                          .pointer = input_.pointer()},
                         now);
    presenter_->set_host_pointer(host_pointer_->picture(input_.pointer().last_pointer().has_value()));
  }
  const std::optional<std::string> status = status_text();
  std::vector<std::string> lines;  // the help or the statistics, then the notice
  const menus::LayerPaint* layer = nullptr;
  if (menus_) {
    menus_->before_redraw();
    if (setup_.link) {
      if (auto notice = menus_->look_at_host(setup_.link->slots.host_layout->get().monitors)) show_notice(*notice, now);
    }
    lines = menus_->overlay_lines();
    layer = menus_->layer();
  }
  for (std::string& notice : notice_lines(now)) lines.push_back(std::move(notice));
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
  } else if (has_picture_ && (lines != drawn_lines_ || shown_lost_ || layer || layer_drawn_ || again_due(now))) {
    // A still desktop: the overlay, the fly-out or the size changed, or the window lost what it showed, or the newest
    // picture is a second old, so the last picture is drawn again.
    layer_drawn_ = layer != nullptr;
    auto drawn = presenter_->redraw(lines, layer);
    if (!drawn && !draw_failed(std::move(drawn).error())) return;
    drawn_lines_ = std::move(lines);
    shown_lost_ = false;
    // One that failed is tried again a second later, not at every turn of the loop.
    again_at_ = drawn ? std::nullopt : std::optional(now + kAgainAfter);
  }
}

void ViewerApp::draw_new_frame(FrameSource::Taken taken, std::vector<std::string> lines, Instant now,
                               const menus::LayerPaint* layer) {
  presenter_->set_stream_colour(taken.colour);
  const Instant upload_started = Clock::now();
  if (taken.received_at) {
    if (const auto report =
            hand_off_.on_picture(*taken.received_at, taken.before_decoding, taken.decoding, upload_started)) {
      kLog.info("client: hand-off latency, from a picture's last packet in to its drawing, less decoding",
                {{"p50_us", report->p50_us},
                 {"p99_us", report->p99_us},
                 {"before_decoding_p99_us", report->before_decoding_p99_us},
                 {"pictures", report->pictures}});
    }
  }
  layer_drawn_ = layer != nullptr;
  auto drawn = presenter_->upload_frame(taken.frame, lines, layer);
  setup_.frames->give_back(std::move(taken.frame));
  if (taken.received_at) not_drawn_ += taken.replaced + (drawn ? 0 : 1);
  if (!drawn) {
    const Error error = std::move(drawn).error();
    if (draw_failed(error)) kLog.warn("present: a picture was dropped", {{"error", error}});
    return;
  }
  has_picture_ = true;
  remade_unproven_ = false;
  if (!first_picture_shown_) {
    first_picture_shown_ = true;
    kLog.info("client: the first picture is on the screen", {{"since_launch_us", whole_us(win::process_age())}});
  }
  drawn_lines_ = std::move(lines);
  shown_lost_ = false;
  again_at_ = now + kAgainAfter;
  ++frames_presented_;
  ++m0_presents_;
  if (taken.received_at && setup_.link) watch_pacing();
  if (last_present_at_) m0_gap_ms_ = std::max(m0_gap_ms_, static_cast<uint32_t>(whole_ms(now - *last_present_at_)));
  last_present_at_ = now;
  if (menus_) menus_->stats().on_presented(static_cast<uint32_t>(whole_us(Clock::now() - upload_started)));
  const auto sizes = input_view().sizes;
  if (const auto scaled = sizes ? scale_report_.check(*sizes) : std::nullopt) {
    kLog.info(
        "client: frame is being scaled - text is interpolated, not rendered; matching the host resolution is "
        "the fix",
        {{"host", scaled->host}, {"shown", scaled->shown}, {"scale", scaled->scale}});
  }
}

// The spread is measured from the interval of the rate the session runs at (a window slowed while unfocused runs
// at its own cap), and what was not shown counts every
// whole picture that went no further: thrown away on its way to the decoder or by it, or decoded and never drawn.
void ViewerApp::watch_pacing() {
  const auto& slots = setup_.link->slots;
  const auto window_cap = menus_ ? menus_->frame_cap() : std::nullopt;
  const uint32_t fps = session_rate(*slots.host_layout->lock(), 0, window_cap).value_or(0);
  const uint64_t not_shown = not_drawn_ + slots.pictures_lost->load(std::memory_order_relaxed);
  if (const auto report = pacing_.on_present(Clock::now(), fps, not_shown)) {
    kLog.info("client: picture pacing, the intervals between the session window's present calls",
              {{"fps", report->fps},
               {"interval_p50_us", report->interval_p50_us},
               {"spread_p99_us", report->spread_p99_us},
               {"pictures", report->pictures},
               {"not_shown", report->not_shown}});
  }
}

// Before the first picture, or while the stream stalls: the status over the last picture, or over a blank one.
void ViewerApp::draw_status(const std::string& status, std::vector<std::string> lines, const menus::LayerPaint* layer) {
  lines.push_back(std::format("{} SESSION {}", spinner_char(Clock::now()), ascii_upper(status)));
  Result<> drawn;
  if (has_picture_) {
    const Instant started = Clock::now();
    drawn = presenter_->redraw(lines, layer);
    if (menus_) menus_->stats().on_status_redrawn(static_cast<uint32_t>(whole_us(Clock::now() - started)));
  } else {
    if (!placeholder_) placeholder_ = blank_picture(setup_.width, setup_.height);
    drawn = presenter_->upload_frame(*placeholder_, lines, layer);
  }
  if (!drawn) {
    // Any other failure is tried again with the next status; a lost device would never draw one.
    if (drawn.error().find<DeviceLost>()) {
      std::ignore = draw_failed(std::move(drawn).error());
      return;
    }
    kLog.debug("present: the status line was not drawn", {{"error", drawn.error()}});
  } else {
    remade_unproven_ = false;
  }
  drawn_lines_ = std::move(lines);
}

void ViewerApp::update_title(Instant now, const std::optional<std::string>& status) {
  const TitleFacts facts{
      .status = status,
      .error = setup_.link ? setup_.link->slots.error->get() : std::nullopt,
      .fps_in_title = setup_.prefs->get(prefs::Switch::FpsInTitle) == prefs::TriState::On,
      .frames_presented = frames_presented_,
      .elapsed = now - title_updated_at_,
      .spinner = spinner_char(now),
  };
  if (auto title = title_.decide(facts)) window_->set_title(*title);
  frames_presented_ = 0;
  title_updated_at_ = now;
}

bool ViewerApp::draw_failed(Error error) {
  switch (present::after_failed_draw(error, remade_unproven_)) {
    case present::AfterFailedDraw::DropPicture:
      return true;
    case present::AfterFailedDraw::RemakePresenters:
      remake_presenters(error);
      return false;
    case present::AfterFailedDraw::EndWindow:
      end_on_failure(std::move(error));
      return false;
  }
  return false;
}

void ViewerApp::end_on_failure(Error error) {
  kLog.error("present failed: " + error.chain());
  failure_ = std::move(error).context("presenting the session window");
  loop_.quit(1);
}

}  // namespace tavrel::window
