#include "viewer/menus/native_menu_win.hpp"

#include "common/base/log.hpp"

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
                                                NativeEntries& entries) {
  if (!window) return fail("not a Win32 window");
  auto bar = TRY(win::MenuBuilder::bar());
  for (const Menu which : kMenus) {
    auto menu = TRY(win::MenuBuilder::popup());
    for (const Slot& slot : native_layout()) {
      if (slot.menu != which) continue;
      if (slot.verb) {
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
  auto bar = build_bar(window, prefs, facts, menu.entries_);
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
    if (auto action = entries_.action_for(id, prefs, facts)) actions.push_back(*action);
  }
  return actions;
}

void NativeMenu::sync(const prefs::ViewerPrefs& prefs, const WindowFacts& facts) {
  if (!bar_) return;
  for (const auto& [id, mark] : entries_.marks(prefs, facts)) {
    if (bar_->checked(id) != mark) bar_->set_checked(id, mark);
  }
}

}  // namespace tavrel::menus
