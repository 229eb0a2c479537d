#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

#include "common/win/menu_bar.hpp"
#include "redirect/usb/device_list.hpp"
#include "viewer/menus/native_entries.hpp"

namespace tavrel::menus {

// The session window's menu bar, built from the action table with its marks as the preferences stand. Without a
// bar (Windows refused it) every action is still there through the shortcuts and the fly-out. Main thread only.
class NativeMenu {
 public:
  // Never fails: a bar that cannot be made is logged and left out.
  static NativeMenu build(HWND window, const prefs::ViewerPrefs& prefs, const WindowFacts& facts);

  bool on_message(UINT message, WPARAM wparam, LPARAM lparam) {
    return bar_ && bar_->on_message(message, wparam, lparam);
  }
  // The actions of the clicks since the last call, in order.
  std::vector<Action> take_actions(const prefs::ViewerPrefs& prefs, const WindowFacts& facts);
  // Brings every mark in line with the state; only a mark that differs is touched.
  void sync(const prefs::ViewerPrefs& prefs, const WindowFacts& facts);
  // Rebuilds the USB submenu when the device list's version has moved, unless a menu is open.
  void sync_usb(const usb::DeviceListSnapshot& devices, const prefs::ViewerPrefs& prefs);

  void hide() {
    if (bar_) bar_->hide();
  }
  void show() {
    if (bar_) bar_->show();
  }
  bool exists() const { return bar_ != nullptr; }

 private:
  Result<> fill_usb(win::MenuBuilder& menu, const usb::DeviceListSnapshot& devices, const prefs::ViewerPrefs& prefs);

  std::unique_ptr<win::MenuBar> bar_;
  NativeEntries entries_;
  std::vector<std::pair<uint32_t, bool>> marks_;  // sync's, kept so that a redraw allocates nothing
  HMENU usb_menu_ = nullptr;                      // the bar's
  uint64_t usb_version_ = 0;
  std::vector<std::pair<uint32_t, std::string>> usb_items_;  // entry, device key
  std::optional<uint32_t> share_usb_;
};

}  // namespace tavrel::menus
