#pragma once

#include <windows.h>

#include <d3d11.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.hpp"
#include "redirect/usb/usb_attach.hpp"
#include "viewer/menus/action_runner.hpp"
#include "viewer/menus/flyout_win.hpp"
#include "viewer/menus/host_display_watch.hpp"
#include "viewer/menus/native_menu_win.hpp"
#include "viewer/menus/stats_overlay.hpp"

namespace tavrel::menus {

// What the menus ask of the session window.
struct MenuWindow {
  std::function<void()> quit;  // as the close button does
  std::function<bool()> fullscreen;
  std::function<void(bool)> set_fullscreen;
  std::function<std::optional<bool>()> hdr_env;  // TAVREL_HDR read as a switch
};

// Draws the fly-out into a frame: the presenter's paint step.
using LayerPaint = std::function<void(ID3D11Device*, ID3D11DeviceContext*, ID3D11RenderTargetView*)>;

// Everything of the session window that the menus and shortcuts serve: the native menu bar while the window is
// normal, the fly-out while it is fullscreen, the actions both of them and the shortcuts choose, and the overlay's
// help and statistics. The window routes to it and carries out what it cannot (fullscreen, the end). Main thread.
class SessionMenus {
 public:
  // `usb`: the session's lending of this computer's devices, which the USB menu shows and chooses from.
  SessionMenus(HWND window, prefs::ViewerPrefs& prefs, prefs::PrefsStore& store, SessionPorts ports, MenuWindow host,
               usb::UsbSession& usb);

  // Every message of the session window, first; an answer ends the message's handling.
  std::optional<LRESULT> on_message(UINT message, WPARAM wparam, LPARAM lparam);

  void on_shortcut(const input::ShortcutPress& press);
  void apply_focus(bool focused) { actions_.apply_focus(focused); }
  std::optional<uint32_t> frame_cap() const { return actions_.frame_cap(); }
  // Between batches: the native menu's clicks, in order.
  void after_batch();

  // Before each redraw: the marks as things stand. After it: the fly-out's choice.
  void before_redraw();
  void after_redraw();
  // The fly-out's layer for this redraw; none while it is hidden or absent, so that a hidden fly-out costs nothing.
  const LayerPaint* layer();
  // The fly-out was shown at the last redraw: one more redraw takes it away.
  bool layer_changed();

  // The fullscreen's hooks: the bar leaves a fullscreen window and the fly-out stands in for it.
  Result<> show_menu_bar(bool shown);
  void fullscreen_changed(bool fullscreen, ID3D11Device* device, ID3D11DeviceContext* context, float scale);

  // Help or statistics, as switched on; the window adds its notice.
  std::vector<std::string> overlay_lines() const;
  // The host's displays at a redraw: the notice to show when one changed size.
  std::optional<std::string> look_at_host(const std::vector<wire::MonitorInfo>& monitors) {
    return host_displays_.look(monitors);
  }
  // The fly-out is showing and has the pointer, so this machine's arrow shows over it.
  bool flyout_has_pointer() const { return flyout_ && flyout_->active(); }
  StatsOverlay& stats() { return stats_; }
  // What a choice of the menus has to tell the person, once.
  std::optional<std::string> take_notice() { return std::exchange(notice_, std::nullopt); }

 private:
  void run(const Action& action);
  void run_usb(const Action& action);
  usb::DeviceListSnapshot usb_devices() const;
  WindowFacts facts() const { return actions_.facts(host_.hdr_env ? host_.hdr_env() : std::nullopt); }

  HWND window_;
  prefs::ViewerPrefs& prefs_;
  MenuWindow host_;
  ActionRunner actions_;
  NativeMenu native_;
  std::unique_ptr<Flyout> flyout_;
  LayerPaint paint_;
  bool layer_drawn_ = false;
  StatsOverlay stats_;
  HostDisplayWatch host_displays_;
  usb::UsbSession& usb_;
  usb::AttachWorld usb_world_;
  usb::DeviceListSnapshot usb_devices_;  // as the menus last showed them
  std::optional<std::string> notice_;
};

}  // namespace tavrel::menus
