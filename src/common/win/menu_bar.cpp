#include "common/win/menu_bar.hpp"

#include <algorithm>
#include <atomic>

#include "common/base/os_error.hpp"
#include "common/base/wide_win.hpp"

namespace tavrel::win {
namespace {

// Menu identifiers are 16 bits in WM_COMMAND; the low ones are left to dialogs and the system.
constexpr uint32_t kFirstId = 0x1000;
constexpr uint32_t kLastId = 0xEFFF;
std::atomic<uint32_t> next_id{kFirstId};

Result<uint32_t> new_id() {
  const uint32_t id = next_id.fetch_add(1);
  if (id > kLastId) return fail("the process has made more menu entries than Windows can tell apart");
  return id;
}

}  // namespace

Result<MenuBuilder> MenuBuilder::bar() {
  HMENU menu = CreateMenu();
  if (!menu) return fail(last_os_error().context("making a menu bar"));
  return MenuBuilder(menu);
}

Result<MenuBuilder> MenuBuilder::popup() {
  HMENU menu = CreatePopupMenu();
  if (!menu) return fail(last_os_error().context("making a menu"));
  return MenuBuilder(menu);
}

MenuBuilder& MenuBuilder::operator=(MenuBuilder&& other) noexcept {
  if (this == &other) return *this;
  if (menu_) DestroyMenu(menu_);
  menu_ = std::exchange(other.menu_, nullptr);
  checks_ = std::move(other.checks_);
  marked_ = std::move(other.marked_);
  return *this;
}

MenuBuilder::~MenuBuilder() {
  if (menu_) DestroyMenu(menu_);
}

Result<uint32_t> MenuBuilder::add_entry(std::string_view label, bool enabled) {
  const uint32_t id = TRY(new_id());
  const UINT flags = MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED);
  if (!AppendMenuW(menu_, flags, id, widen(label).c_str())) {
    return fail(last_os_error().context("adding the menu entry " + std::string(label)));
  }
  return id;
}

Result<uint32_t> MenuBuilder::add_check(std::string_view label, bool checked, bool enabled) {
  const uint32_t id = TRY(add_entry(label, enabled));
  checks_.push_back(id);
  if (checked) {
    CheckMenuItem(menu_, id, MF_BYCOMMAND | MF_CHECKED);
    marked_.push_back(id);
  }
  return id;
}

Result<> MenuBuilder::add_separator() {
  if (!AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr)) return fail(last_os_error().context("adding a separator"));
  return {};
}

Result<> MenuBuilder::add_submenu(std::string_view label, MenuBuilder submenu) {
  if (!AppendMenuW(menu_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(submenu.menu_), widen(label).c_str())) {
    return fail(last_os_error().context("adding the menu " + std::string(label)));
  }
  checks_.insert(checks_.end(), submenu.checks_.begin(), submenu.checks_.end());
  marked_.insert(marked_.end(), submenu.marked_.begin(), submenu.marked_.end());
  submenu.release();  // destroyed with this menu now
  return {};
}

Result<std::unique_ptr<MenuBar>> MenuBar::attach(MenuBuilder bar, HWND window) {
  if (!SetMenu(window, bar.menu_)) return fail(last_os_error().context("putting the menu bar on the window"));
  DrawMenuBar(window);
  std::unique_ptr<MenuBar> attached(new MenuBar(bar.menu_, window, std::move(bar.checks_), bar.marked_));
  bar.release();
  return attached;
}

MenuBar::~MenuBar() {
  if (IsWindow(window_) && GetMenu(window_) == menu_) SetMenu(window_, nullptr);
  DestroyMenu(menu_);
}

bool MenuBar::owns(uint32_t id) const {
  MENUITEMINFOW info{.cbSize = sizeof(MENUITEMINFOW), .fMask = MIIM_ID};
  return GetMenuItemInfoW(menu_, id, FALSE, &info) != 0;
}

bool MenuBar::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  owner_.check();
  // A menu's click: WM_COMMAND with a zero high word and no control.
  if (message != WM_COMMAND || HIWORD(wparam) != 0 || lparam != 0) return false;
  const uint32_t id = LOWORD(wparam);
  if (!owns(id)) return false;
  if (std::ranges::find(checks_, id) != checks_.end()) set_checked(id, !checked(id));
  clicks_.push_back(id);
  return true;
}

Result<> MenuBar::refill(HMENU submenu, const std::function<Result<>(MenuBuilder&)>& fill) {
  owner_.check();
  while (GetMenuItemCount(submenu) > 0) {
    const UINT id = GetMenuItemID(submenu, 0);
    if (!DeleteMenu(submenu, 0, MF_BYPOSITION)) return fail(last_os_error().context("emptying a menu"));
    std::erase(checks_, id);
    marked_.erase(id);
  }
  MenuBuilder borrowed(submenu);
  const Result<> filled = fill(borrowed);
  checks_.insert(checks_.end(), borrowed.checks_.begin(), borrowed.checks_.end());
  marked_.insert(borrowed.marked_.begin(), borrowed.marked_.end());
  borrowed.release();  // still the bar's
  if (IsWindow(window_) && shown_) DrawMenuBar(window_);
  return filled;
}

bool MenuBar::menu_open() {
  GUITHREADINFO info{.cbSize = sizeof(GUITHREADINFO)};
  // The window's system menu, opened from its icon or with Alt+Space, is a menu that is open too.
  constexpr DWORD kAnyMenu = GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE;
  return GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & kAnyMenu) != 0;
}

bool MenuBar::checked(uint32_t id) const {
  owner_.check();
  return marked_.contains(id);
}

void MenuBar::set_checked(uint32_t id, bool checked) {
  owner_.check();
  if (checked == marked_.contains(id)) return;
  CheckMenuItem(menu_, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
  if (checked) {
    marked_.insert(id);
  } else {
    marked_.erase(id);
  }
}

void MenuBar::hide() {
  owner_.check();
  if (!shown_) return;
  SetMenu(window_, nullptr);
  shown_ = false;
}

void MenuBar::show() {
  owner_.check();
  if (shown_) return;
  SetMenu(window_, menu_);
  DrawMenuBar(window_);
  shown_ = true;
}

}  // namespace tavrel::win
