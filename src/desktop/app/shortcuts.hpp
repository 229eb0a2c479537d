#pragma once

#include <optional>
#include <span>
#include <string_view>

// The window's keyboard shortcuts: one table, from which both the reading of keys and the "Keyboard shortcuts"
// list follow. Plain; the window's thread.
namespace tavrel::app {

enum class Command {
  ToggleSidebar,
  Switcher,
  SelectAll,
  SelectLogin,  // with the digit's position
  Settings,
  FocusFilter,
  ShortcutList,
  Back,
};

// A key as the window reads it: a printable key by its lower-case character, or one of the named keys.
struct Chord {
  enum Named : char32_t { F1 = 0x110000, Escape };
  char32_t key = 0;
  bool ctrl = false;
  bool operator==(const Chord&) const = default;
};

struct Shortcut {
  std::string_view keys;  // as the list shows them
  std::string_view what;
  Command command;
};

std::span<const Shortcut> shortcut_list();

struct Chosen {
  Command command;
  size_t position = 0;  // SelectLogin's, counted from 0
  bool operator==(const Chosen&) const = default;
};

// `typing` is true while a text box has the keyboard: then only chords with Ctrl, F1 and Esc count.
std::optional<Chosen> command_for(Chord chord, bool typing);

}  // namespace tavrel::app
