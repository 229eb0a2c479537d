#include <gmock/gmock.h>

#include "common/win/menu_bar.hpp"

namespace tavrel::win {
namespace {

// A plain window of the system's own class, which is all a menu bar needs to sit on.
class BareWindow {
 public:
  BareWindow()
      : hwnd_(CreateWindowExW(0, L"STATIC", L"menus", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr)) {}
  ~BareWindow() { DestroyWindow(hwnd_); }
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

struct Built {
  std::unique_ptr<MenuBar> bar;
  uint32_t entry = 0;
  uint32_t check = 0;
};

// Built through moves, as a caller builds a bar: each menu goes through a Result and into its parent.
Built build(HWND window) {
  Built built;
  auto menu = *MenuBuilder::popup();
  built.entry = *menu.add_entry("Disconnect");
  EXPECT_TRUE(menu.add_separator());
  built.check = *menu.add_check("Mono", false);
  MenuBuilder moved = std::move(menu);
  auto bar = *MenuBuilder::bar();
  EXPECT_TRUE(bar.add_submenu("&Audio", std::move(moved)));
  built.bar = *MenuBar::attach(std::move(bar), window);
  return built;
}

LPARAM no_control = 0;

// The mark as Windows draws it, beside the one the bar remembers.
bool drawn_checked(HWND window, uint32_t id) {
  return (GetMenuState(GetMenu(window), id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

TEST(MenuBar, AClickIsQueuedAndFlipsItsCheckFirst) {
  BareWindow window;
  Built built = build(window.get());
  EXPECT_EQ(GetMenu(window.get()) != nullptr, true);
  EXPECT_NE(built.entry, built.check);

  EXPECT_TRUE(built.bar->on_message(WM_COMMAND, MAKEWPARAM(built.check, 0), no_control));
  EXPECT_TRUE(built.bar->checked(built.check));
  EXPECT_TRUE(drawn_checked(window.get(), built.check));
  EXPECT_TRUE(built.bar->on_message(WM_COMMAND, MAKEWPARAM(built.entry, 0), no_control));
  EXPECT_THAT(built.bar->take_clicks(), testing::ElementsAre(built.check, built.entry));
  EXPECT_TRUE(built.bar->take_clicks().empty());
  // A plain entry takes a mark when told, as a choice among several does, and does not flip on a click.
  EXPECT_FALSE(built.bar->checked(built.entry));
  built.bar->set_checked(built.entry, true);
  built.bar->set_checked(built.check, false);
  EXPECT_TRUE(built.bar->on_message(WM_COMMAND, MAKEWPARAM(built.entry, 0), no_control));
  EXPECT_TRUE(built.bar->checked(built.entry));
  EXPECT_TRUE(drawn_checked(window.get(), built.entry));
  EXPECT_FALSE(drawn_checked(window.get(), built.check));
  EXPECT_THAT(built.bar->take_clicks(), testing::ElementsAre(built.entry));

  // Not a click on the bar: an accelerator, a control's notice, an identifier of no entry.
  EXPECT_FALSE(built.bar->on_message(WM_COMMAND, MAKEWPARAM(built.entry, 1), no_control));
  EXPECT_FALSE(built.bar->on_message(WM_COMMAND, MAKEWPARAM(built.entry, 0), reinterpret_cast<LPARAM>(window.get())));
  EXPECT_FALSE(built.bar->on_message(WM_COMMAND, MAKEWPARAM(0x0F00, 0), no_control));
  EXPECT_TRUE(built.bar->take_clicks().empty());
}

TEST(MenuBar, HidesAndComesBackOnItsWindow) {
  BareWindow window;
  Built built = build(window.get());
  built.bar->hide();
  EXPECT_EQ(GetMenu(window.get()), nullptr);
  built.bar->set_checked(built.check, true);  // marks are kept while hidden
  built.bar->show();
  EXPECT_NE(GetMenu(window.get()), nullptr);
  EXPECT_TRUE(built.bar->checked(built.check));
  built.bar.reset();
  EXPECT_EQ(GetMenu(window.get()), nullptr);
}

TEST(MenuBar, ARefilledSubmenuForgetsItsOldEntriesAndTakesClicksOnItsNewOnes) {
  BareWindow window;
  auto usb = *MenuBuilder::popup();
  const uint32_t placeholder = *usb.add_check("Looking", true);
  HMENU submenu = usb.handle();
  auto bar = *MenuBuilder::bar();
  ASSERT_TRUE(bar.add_submenu("&USB", std::move(usb)));
  auto attached = *MenuBar::attach(std::move(bar), window.get());

  uint32_t share = 0, stick = 0;
  ASSERT_TRUE(attached->refill(submenu, [&](MenuBuilder& menu) -> Result<> {
    share = TRY(menu.add_check("Share USB Devices", true));
    TRY(menu.add_separator());
    stick = TRY(menu.add_entry("Stick"));
    return {};
  }));
  EXPECT_EQ(GetMenuItemCount(submenu), 3);
  EXPECT_FALSE(attached->on_message(WM_COMMAND, MAKEWPARAM(placeholder, 0), no_control));
  EXPECT_TRUE(attached->checked(share));
  EXPECT_TRUE(attached->on_message(WM_COMMAND, MAKEWPARAM(share, 0), no_control));
  EXPECT_FALSE(attached->checked(share));
  EXPECT_FALSE(drawn_checked(window.get(), share));
  EXPECT_TRUE(attached->on_message(WM_COMMAND, MAKEWPARAM(stick, 0), no_control));
  EXPECT_THAT(attached->take_clicks(), testing::ElementsAre(share, stick));
}

}  // namespace
}  // namespace tavrel::win
