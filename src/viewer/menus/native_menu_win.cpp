#include "viewer/menus/native_menu_win.hpp"

#include "common/base/log.hpp"
#include "redirect/usb/usb_menu_line.hpp"

namespace tavrel::menus {
namespace {

constexpr log::Target kLog{"vesk_client"};

Result<> add_slot(win::MenuBuilder& menu, Verb verb, const prefs::ViewerPrefs& prefs, const WindowFacts& facts,
                  NativeEntries& entries) {
  const ActionRow& action = row(verb);
  switch (action.kind) {
    case Kind::Entry:
      entries.add({.id = TRY(menu.add_entry(native_label(action))), .verb = verb});
      return {};
    case Kind::Check:
      entries.add({.id = TRY(menu.add_check(native_label(action), ticked(verb, prefs, facts))), .verb = verb});
      return {};
    case Kind::Choice:
      break;
  }
  auto group = TRY(win::MenuBuilder::popup());
  const uint32_t in_force = chosen(verb, prefs);
  for (const uint32_t value : choice_values(verb)) {
    const uint32_t id = TRY(group.add_check(native_choice_label(verb, value), value == in_force));
    entries.add({.id = id, .verb = verb, .value = value});
  }
  return menu.add_submenu(action.native_label, std::move(group));
}

Result<std::unique_ptr<win::MenuBar>> build_bar(HWND window, const prefs::ViewerPrefs& prefs, const WindowFacts& facts,
                                                NativeEntries& entries, HMENU& usb_menu) {
  if (!window) return fail("not a Win32 window");
  auto bar = TRY(win::MenuBuilder::bar());
  for (const Menu which : kMenus) {
    auto menu = TRY(win::MenuBuilder::popup());
    for (const Slot& slot : native_layout()) {
      if (slot.menu != which) continue;
      if (slot.usb_devices) {
        auto usb = TRY(win::MenuBuilder::popup());
        TRY(usb.add_entry("Looking for USB devices...", false));
        usb_menu = usb.handle();
        TRY(menu.add_submenu("&USB", std::move(usb)));
      } else if (slot.verb) {
        TRY(add_slot(menu, *slot.verb, prefs, facts, entries));
      } else {
        TRY(menu.add_separator());
      }
    }
    TRY(bar.add_submenu(native_title(which), std::move(menu)));
  }
  return win::MenuBar::attach(std::move(bar), window);
}

}  // namespace

NativeMenu NativeMenu::build(HWND window, const prefs::ViewerPrefs& prefs, const WindowFacts& facts) {
  NativeMenu menu;
  auto bar = build_bar(window, prefs, facts, menu.entries_, menu.usb_menu_);
  if (!bar) {
    kLog.warn("menu bar unavailable: " + bar.error().chain());
    return menu;
  }
  menu.bar_ = std::move(*bar);
  return menu;
}

std::vector<Action> NativeMenu::take_actions(const prefs::ViewerPrefs& prefs, const WindowFacts& facts) {
  std::vector<Action> actions;
  if (!bar_) return actions;
  for (const uint32_t id : bar_->take_clicks()) {
    if (id == share_usb_) {
      actions.push_back({.verb = Verb::ShareUsb, .value = bar_->checked(id) ? 1u : 0u});
    } else if (const auto usb = std::ranges::find(usb_items_, id, &std::pair<uint32_t, std::string>::first);
               usb != usb_items_.end()) {
      actions.push_back({.verb = Verb::ChooseUsbDevice, .device = usb->second});
    } else if (auto action = entries_.action_for(id, prefs, facts)) {
      actions.push_back(*action);
    }
  }
  return actions;
}

void NativeMenu::sync(const prefs::ViewerPrefs& prefs, const WindowFacts& facts) {
  if (!bar_) return;
  entries_.marks(prefs, facts, marks_);
  for (const auto& [id, mark] : marks_) {
    if (bar_->checked(id) != mark) bar_->set_checked(id, mark);
  }
}

void NativeMenu::sync_usb(const usb::DeviceListSnapshot& devices, const prefs::ViewerPrefs& prefs) {
  if (!bar_ || !usb_menu_ || devices.version == 0 || devices.version == usb_version_) return;
  if (win::MenuBar::menu_open()) return;
  usb_version_ = devices.version;
  usb_items_.clear();
  share_usb_.reset();
  auto filled = bar_->refill(usb_menu_, [&](win::MenuBuilder& menu) { return fill_usb(menu, devices, prefs); });
  if (!filled) kLog.warn("menu: the USB menu was not rebuilt in full: " + filled.error().chain());
  kLog.debug("menu: the USB menu was rebuilt", {{"devices", usb_items_.size()}});
}

Result<> NativeMenu::fill_usb(win::MenuBuilder& menu, const usb::DeviceListSnapshot& devices,
                              const prefs::ViewerPrefs& prefs) {
  share_usb_ =
      TRY(menu.add_check(row(Verb::ShareUsb).native_label, prefs.get(prefs::Switch::ShareUsb) != prefs::TriState::Off));
  TRY(menu.add_separator());
  if (devices.entries.empty()) return menu.add_entry("No USB devices", false).transform([](uint32_t) {});
  for (const auto& entry : devices.entries) {
    const auto line = usb::usb_menu_line(entry);
    // An entry that cannot be added is left out until the next rebuild.
    if (auto id = menu.add_entry(line.text, line.enabled)) usb_items_.emplace_back(*id, entry.key);
  }
  return {};
}

}  // namespace tavrel::menus
