#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "viewer/input/shortcut.hpp"

// The one table of what the session window's menus and shortcuts can do. The native menu bar, the fly-out drawn
// over a fullscreen window and the keyboard shortcuts each show the actions with texts of their own, and all three
// hand the same Action to the window. Plain data, shared by every thread that reads it.
namespace tavrel::menus {

enum class Verb : uint8_t {
  CtrlAltDel,
  TypeClipboard,
  SwapCtrlWindows,
  Disconnect,
  FullScreen,       // toggles the session window's fullscreen
  LeaveFullScreen,  // the fly-out's way out
  StartFullScreen,
  Screens,
  NetworkStats,
  FpsInTitle,
  HelpOverlay,
  FrameRate,
  FullResolution,
  TenBit,
  Hdr,
  Chroma444,
  ReduceColour,
  SlowWhenUnfocused,
  PenAsMouse,
  VolumeUp,
  VolumeDown,
  Mute,
  PlayWhenUnfocused,
  AudioQuality,
  Mono,
  TransferBar,
  Upload,
  ShowDownload,
  MapDrive,
  ShareUsb,         // the USB submenus' check entry
  ChooseUsbDevice,  // a line of either USB submenu: attach, detach or be told why not
};

// Where a choice came from: some log lines name it.
enum class Front : uint8_t { Menu, Flyout, Shortcut };

struct Action {
  Verb verb = Verb::Disconnect;
  // A check's new state (0 or 1), a frame rate, a screen count or an audio quality index (0 low to 3 max).
  uint32_t value = 0;
  Front front = Front::Menu;
  std::string device;  // the chosen USB device's key

  friend bool operator==(const Action&, const Action&) = default;
};

enum class Kind : uint8_t {
  Entry,   // does something once
  Check,   // shows a tick and passes the new one
  Choice,  // one value of a group: a submenu of check entries natively, a row of buttons in the fly-out
};

enum class Menu : uint8_t { Session, View, Quality, Audio, Devices, Last = Devices };

struct ActionRow {
  Verb verb;
  Kind kind;
  std::string_view native_label;  // "&" marks a submenu's access key
  std::string_view shortcut;      // after a tab in the native label; empty without one
  std::string_view flyout_label;
  std::string_view hover;  // the fly-out's tooltip; empty without one
};

const ActionRow& row(Verb verb);

// A menu's place in either bar: its native title carries the access key.
std::string_view native_title(Menu menu);
std::string_view flyout_title(Menu menu);
inline constexpr Menu kMenus[] = {Menu::Session, Menu::View, Menu::Quality, Menu::Audio, Menu::Devices};

// One line of a menu: an action, a separator, or the USB submenu, whose lines are the devices of the moment.
struct Slot {
  Menu menu;
  std::optional<Verb> verb;
  bool usb_devices = false;
};
std::span<const Slot> native_layout();
std::span<const Slot> flyout_layout();

// The values of a Choice group, in menu order, and their labels.
std::span<const uint32_t> choice_values(Verb verb);
std::string native_choice_label(Verb verb, uint32_t value);
std::string flyout_choice_label(Verb verb, uint32_t value);

// The native label: the entry's text, then a tab and the shortcut that Windows shows right-aligned.
std::string native_label(const ActionRow& row);

// What a shortcut asks for; none for the two that the keyboard and the window carry out themselves (Ctrl+Alt+Del,
// fullscreen on every screen).
std::optional<Action> action_for_shortcut(const input::ShortcutPress& press);

}  // namespace tavrel::menus

namespace tavrel::menus {

// The audio qualities' bit rates, by index: 48, 96, 128 and 192 kbit/s.
uint32_t audio_kbps(uint8_t index);

}  // namespace tavrel::menus
