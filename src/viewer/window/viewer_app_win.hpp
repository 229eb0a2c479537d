#pragma once

#include <shellapi.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/thread_owner.hpp"
#include "common/win/event_loop.hpp"
#include "common/win/window.hpp"
#include "playback/present/presenter_win.hpp"
#include "playback/video/decoder_device_warmup.hpp"
#include "stream/prefs/settings_prefs_store.hpp"
#include "viewer/input/pen.hpp"
#include "viewer/input/viewer_input.hpp"
#include "viewer/menus/session_menus_win.hpp"
#include "viewer/window/extra_windows_win.hpp"
#include "viewer/window/frame_source.hpp"
#include "viewer/window/fullscreen_win.hpp"
#include "viewer/window/hand_off_watch.hpp"
#include "viewer/window/host_pointer_win.hpp"
#include "viewer/window/monitor_actions.hpp"
#include "viewer/window/notice_board.hpp"
#include "viewer/window/pacing_watch.hpp"
#include "viewer/window/placement_keeper.hpp"
#include "viewer/window/redraw_pace.hpp"
#include "viewer/window/scale_report.hpp"
#include "viewer/window/session_link.hpp"
#include "viewer/window/window_title.hpp"

namespace tavrel::window {

// Starts the session once, with the size the host is first asked for.
using SessionStarter = std::function<void(uint32_t width, uint32_t height)>;

struct AppSetup {
  std::string title;
  uint32_t width = 1280;  // the client area, in points
  uint32_t height = 720;
  std::optional<SessionLink> link;  // none for the demo: no session, no status, no input
  std::unique_ptr<FrameSource> frames;
  std::optional<SessionStarter> starter;
  std::shared_ptr<prefs::ViewerPrefs> prefs;  // the process's, shared with the session
  // The session's lending of this computer's USB devices (the link's); the demo's lends nothing.
  std::shared_ptr<usb::UsbSession> usb = std::make_shared<usb::UsbSession>();
  // From the settings, read at the program's start.
  std::optional<bool> hdr_switch;  // TAVREL_HDR as a switch
  bool surface_10bit = true;       // TAVREL_SURFACE_10BIT, through present::surface_ten_bit_wanted
  // The process's, which every window's presenter refuses through and the session's decoders read.
  std::shared_ptr<video::ZeroCopyRefusal> zero_copy_refusal = std::make_shared<video::ZeroCopyRefusal>();
  video::DecodeSettings decode;  // the session's decoders', whose device the window makes ahead once it has its own
};

// The viewer's windows: the session window, which shows host monitor 0, and one window per further host monitor.
// It makes the session window and its presenter, starts the session, routes every window's events to the input
// rules and to the presenter of that window, and between batches opens the further windows, holds the pointer,
// keeps the placements and follows the host's pointer; each of these is a small object of its own, and this one
// only routes. The session side writes the shared link; the windows read it between messages. Owned by the main
// thread.
class ViewerApp final : public win::WindowHandler, public MonitorActions {
 public:
  ViewerApp(win::EventLoop& loop, AppSetup setup);
  ~ViewerApp();

  // The window and its presenter, then the session. A failure here ends the program as an internal fault.
  void resumed();
  void on_event(win::Window& window, const win::WindowEvent& event) override;
  std::optional<LRESULT> on_message(win::Window& window, UINT message, WPARAM wparam, LPARAM lparam) override;
  void take_drop(HDROP drop);
  // Between batches of messages, when the loop's frame is due.
  void about_to_wait(Instant now);
  // Once, when the loop has ended and the windows still exist: the placements are saved.
  void exiting();

  win::Window* session_window() const {
    owner_.check();
    return window_.get();
  }
  // A timed notice: the session window and the additional ones show it over their pictures for 12 seconds, or after
  // the security-key notice that holds the board.
  void show_notice(std::string text, Instant now);

  bool session_fullscreen() const override;
  void set_session_fullscreen(bool on) override;
  void fullscreen_every_screen() override;
  void leave_fullscreen_everywhere() override;
  uint16_t windows_shown() const override;
  std::optional<ClipDecision> pointer_confinement() const override;
  bool pen_goes_as_pen() const override;

  // Why the loop was asked to end with a failure, if it was.
  const std::optional<Error>& failure() const {
    owner_.check();
    return failure_;
  }

 private:
  WindowSet window_set() const { return {window_.get(), &extras_.all()}; }
  void carry_out(const input::KeyAction& action, win::Window& window);
  void on_extra_event(ExtraWindow& extra, const win::WindowEvent& event);
  input::WindowView extra_view(const ExtraWindow& extra) const;
  std::vector<std::string> notice_lines(Instant now) const;
  void take_pen_samples();
  bool map_pen(const input::PenSample& sample, input::MappedPen& mapped);
  void confine_pointer(Instant now);
  void read_placement();
  void start_fullscreen_if_due(Instant now);
  void save_placement(bool force, Instant now);
  void open_extra_windows(Instant now);
  void redraw_extras();
  void log_rates(Instant now);
  void on_resized(win::PixelSize size);
  input::Delivery deliver(const wire::InputEvent& event) const;
  input::WindowView input_view() const;
  void on_focus(bool focused);
  void apply_focus(Instant now);
  void redraw(Instant now);
  void redraw_picture(Instant now, const std::optional<std::string>& status, std::vector<std::string> lines,
                      const menus::LayerPaint* layer);
  void draw_new_frame(FrameSource::Taken taken, std::vector<std::string> lines, Instant now,
                      const menus::LayerPaint* layer);
  void watch_pacing();
  void draw_status(const std::string& status, std::vector<std::string> lines, const menus::LayerPaint* layer);
  void update_title(Instant now, const std::optional<std::string>& status);
  std::optional<std::string> status_text() const;
  bool gave_up() const;
  void send_command(sinks::SessionCommand command) const;
  // A failed draw of the session window: returns whether it cost that picture only.
  bool draw_failed(Error error);
  bool again_due(Instant now) const { return again_at_ && now >= *again_at_; }
  void remake_presenters(const Error& lost);
  void end_on_failure(Error error);
  // The menu bar, the fly-out, the menus' actions and the overlay's texts (viewer_app_menus_win.cpp).
  void make_menus();
  bool send_command_now(sinks::SessionCommand command) const;
  void look_at_stats(Instant now);

  win::EventLoop& loop_;
  AppSetup setup_;
  // Every window's pen samples; before the windows, which hand its address to their pen reading.
  input::PenQueue pens_;
  std::unique_ptr<win::Window> window_;
  std::unique_ptr<present::Presenter> presenter_;
  MenuHooks menu_hooks_;

  // The further host monitors' windows, in the order they opened.
  ExtraWindows extras_;
  NoticeBoard notices_;

  TitleKeeper title_;
  Instant title_updated_at_;
  uint32_t frames_presented_ = 0;
  // The session window's own figures for the once-a-second rates line.
  uint32_t primary_redraws_ = 0;
  uint32_t m0_presents_ = 0;
  uint32_t m0_gap_ms_ = 0;
  ScaleReport scale_report_;
  bool has_picture_ = false;          // the presenter holds a picture to draw again
  bool first_picture_shown_ = false;  // of this process, whatever sessions follow
  bool remade_unproven_ = false;      // the presenters were made again after a lost device and have drawn nothing
  HandOffWatch hand_off_;
  PacingWatch pacing_;
  uint64_t not_drawn_ = 0;  // the session window's pictures from the host that were replaced or failed to draw
  std::optional<video::DecodedFrame> placeholder_;
  std::vector<std::string> drawn_lines_;  // the overlay as last drawn
  bool shown_lost_ = false;  // what the window shows may be gone: it has a new size, or the system asked for it
  // A second after a new picture, that picture is drawn once more: under Wine with an X window manager a window has
  // come up black just as its pictures were presented, with no paint message after it, and a still desktop sends
  // nothing that would draw it again. Once, so that a still desktop costs nothing after it.
  static constexpr Duration kAgainAfter = std::chrono::seconds(1);
  std::optional<Instant> again_at_;
  bool layer_drawn_ = false;  // the fly-out is in the picture last drawn
  std::optional<win::PixelSize> last_render_size_;
  std::optional<Instant> last_present_at_;
  RedrawPace pace_;

  input::ViewerInput input_;
  Fullscreen fullscreen_;
  PointerConfinement confinement_;
  input::PenState pen_;
  std::optional<bool> pen_mode_logged_;
  PlacementKeeper placement_;
  StartFullscreen start_fullscreen_;
  std::optional<HostPointer> host_pointer_;  // with a session only
  Instant rates_since_ = Clock::now();

  bool session_focused_ = false;
  bool focus_changed_ = false;

  prefs::SettingsPrefsStore prefs_store_;
  std::unique_ptr<menus::SessionMenus> menus_;  // goes before the presenter, whose device the fly-out draws with
  Instant stats_looked_at_;

  std::optional<Error> failure_;
  video::DecoderDeviceWarmup decoder_device_;  // with a session only
  ThreadOwner owner_{"ViewerApp"};
};

}  // namespace tavrel::window
