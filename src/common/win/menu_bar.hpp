#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/thread_owner.hpp"

namespace tavrel::win {

// A Windows menu under construction: entries, check entries, separators and submenus, each entry with an
// identifier that this process hands out, never chosen by the caller. No entry has an accelerator: a shortcut
// after a tab in a label is text only. A submenu belongs to the menu it is added to.
class MenuBuilder {
 public:
  static Result<MenuBuilder> bar();
  static Result<MenuBuilder> popup();
  MenuBuilder(MenuBuilder&& other) noexcept
      : menu_(std::exchange(other.menu_, nullptr)),
        checks_(std::move(other.checks_)),
        marked_(std::move(other.marked_)) {}
  MenuBuilder& operator=(MenuBuilder&& other) noexcept;
  ~MenuBuilder();

  Result<uint32_t> add_entry(std::string_view label, bool enabled = true);
  Result<uint32_t> add_check(std::string_view label, bool checked, bool enabled = true);
  Result<> add_separator();
  Result<> add_submenu(std::string_view label, MenuBuilder submenu);
  // The menu itself, to refill once it is on a bar (MenuBar::refill); it stays this builder's or its parent's.
  HMENU handle() const { return menu_; }

 private:
  friend class MenuBar;
  explicit MenuBuilder(HMENU menu) : menu_(menu) {}
  HMENU release() { return std::exchange(menu_, nullptr); }

  HMENU menu_ = nullptr;
  std::vector<uint32_t> checks_;  // the check entries here and in its submenus
  std::vector<uint32_t> marked_;  // those of them that start with a mark
};

// A menu bar on a window. Windows draws it and runs its modal loop; the window hands it every message, and each
// click becomes an identifier in a queue that the owner reads between batches. A check entry's mark flips when it
// is clicked, before the click is queued. The bar remembers its marks, since its owner compares them with what they
// should be at every redraw and each look into the menu is a call into the window system. Owned by the window's
// thread; it must go before the window.
class MenuBar {
 public:
  // Takes the built bar and puts it on the window.
  static Result<std::unique_ptr<MenuBar>> attach(MenuBuilder bar, HWND window);
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;
  ~MenuBar();

  // True when the message was a click on one of the bar's entries.
  bool on_message(UINT message, WPARAM wparam, LPARAM lparam);
  std::vector<uint32_t> take_clicks() {
    owner_.check();
    return std::exchange(clicks_, {});
  }

  // Empties one of the bar's submenus and fills it again; its new check entries flip on a click as the others do.
  Result<> refill(HMENU submenu, const std::function<Result<>(MenuBuilder&)>& fill);
  // Whether a menu of this window's thread is open now, when refilling one would pull it away under the pointer.
  static bool menu_open();

  bool checked(uint32_t id) const;
  void set_checked(uint32_t id, bool checked);

  // Fullscreen shows no bar; the window keeps its client size for the picture.
  void hide();
  void show();
  bool shown() const {
    owner_.check();
    return shown_;
  }

 private:
  MenuBar(HMENU menu, HWND window, std::vector<uint32_t> checks, const std::vector<uint32_t>& marked)
      : menu_(menu), window_(window), checks_(std::move(checks)), marked_(marked.begin(), marked.end()) {}
  bool owns(uint32_t id) const;

  HMENU menu_;
  HWND window_;
  std::vector<uint32_t> checks_;
  std::unordered_set<uint32_t> marked_;  // the entries that show a mark
  std::vector<uint32_t> clicks_;
  bool shown_ = true;
  ThreadOwner owner_{"MenuBar"};
};

}  // namespace tavrel::win
