#include "viewer/menus/session_menus_win.hpp"

#include <format>

#include "common/base/log.hpp"
#include "common/win/clipboard_text.hpp"
#include "redirect/usb/usb_lane_service.hpp"

namespace tavrel::menus {
namespace {

constexpr log::Target kLog{"vesk_client"};

}  // namespace

SessionMenus::SessionMenus(HWND window, prefs::ViewerPrefs& prefs, prefs::PrefsStore& store, SessionPorts ports,
                           MenuWindow host, usb::UsbSession& usb)
    : window_(window),
      prefs_(prefs),
      host_(std::move(host)),
      actions_(prefs, store, std::move(ports)),
      native_(NativeMenu::build(window, prefs, facts())),
      stats_(Clock::now()),
      usb_(usb),
      usb_world_(usb::this_computer([window](const std::string& text) {
        // Another program may hold the clipboard for a moment: the put tries a few times.
        auto put = win::put_text_on_clipboard(window, text);
        if (put) return true;
        kLog.warn("usb: the device's details did not reach the clipboard", {{"error", put.error()}});
        return false;
      })) {
  paint_ = [this](ID3D11Device*, ID3D11DeviceContext* context, ID3D11RenderTargetView* target) {
    if (flyout_) {
      flyout_->paint(context, target, prefs_,
                     {.window = facts(), .volume = actions_.volume_handle(), .usb = &usb_devices_});
    }
  };
}

usb::DeviceListSnapshot SessionMenus::usb_devices() const {
  return usb::watched_device_list().snapshot(usb_, prefs_.get(prefs::Switch::ShareUsb) != prefs::TriState::Off);
}

void SessionMenus::run_usb(const Action& action) {
  if (action.verb == Verb::ShareUsb) {
    actions_.run(action);
    usb_.changed();  // every line's state may differ now
    return;
  }
  notice_ = usb::choose_device(action.device, usb_devices(), usb_, usb_world_);
}

std::optional<LRESULT> SessionMenus::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  if (native_.on_message(message, wparam, lparam)) return 0;
  if (flyout_ && flyout_->on_message(message, wparam, lparam)) return 0;
  return std::nullopt;
}

void SessionMenus::on_shortcut(const input::ShortcutPress& press) {
  if (auto action = action_for_shortcut(press)) run(*action);
}

void SessionMenus::after_batch() {
  for (const Action& action : native_.take_actions(prefs_, facts())) run(action);
  usb_devices_ = usb_devices();
  native_.sync_usb(usb_devices_, prefs_);
}

void SessionMenus::before_redraw() { native_.sync(prefs_, facts()); }

void SessionMenus::after_redraw() {
  if (!flyout_) return;
  if (auto action = flyout_->take_action()) run(*action);
}

const LayerPaint* SessionMenus::layer() {
  layer_drawn_ = flyout_ && flyout_->active();
  return layer_drawn_ ? &paint_ : nullptr;
}

bool SessionMenus::layer_changed() { return layer_drawn_ != (flyout_ && flyout_->active()); }

void SessionMenus::run(const Action& action) {
  if (action.verb == Verb::ShareUsb || action.verb == Verb::ChooseUsbDevice) return run_usb(action);
  switch (actions_.run(action)) {
    case WindowStep::None:
      break;
    case WindowStep::Quit:
      if (host_.quit) host_.quit();
      break;
    case WindowStep::ToggleFullscreen: {
      const bool was = host_.fullscreen && host_.fullscreen();
      kLog.info("menu: toggling fullscreen", {{"was_fullscreen", was}});
      if (host_.set_fullscreen) host_.set_fullscreen(!was);
      RECT client{};
      GetClientRect(window_, &client);
      kLog.info("menu: after toggle", {{"now_fullscreen", host_.fullscreen && host_.fullscreen()},
                                       {"inner", std::format("{}x{}", client.right, client.bottom)}});
      break;
    }
    case WindowStep::LeaveFullscreen:
      if (host_.set_fullscreen) host_.set_fullscreen(false);
      break;
  }
}

Result<> SessionMenus::show_menu_bar(bool shown) {
  if (!native_.exists()) return fail("the session window has no menu bar");
  if (shown) {
    native_.show();
  } else {
    native_.hide();
  }
  return {};
}

void SessionMenus::fullscreen_changed(bool fullscreen, ID3D11Device* device, ID3D11DeviceContext* context,
                                      float scale) {
  if (!fullscreen) {
    flyout_.reset();
    return;
  }
  if (flyout_ || !device) return;
  auto made = Flyout::create(window_, device, context, scale);
  if (!made) {
    kLog.warn("fly-out menu unavailable: " + made.error().chain());
    return;
  }
  flyout_ = std::move(*made);
}

std::vector<std::string> SessionMenus::overlay_lines() const {
  if (actions_.help_overlay_on()) {
    const auto help = shortcut_help_lines();
    return {help.begin(), help.end()};
  }
  if (actions_.stats_overlay_on()) return stats_.lines();
  return {};
}

}  // namespace tavrel::menus
