#pragma once

#include <cstdint>
#include <optional>

#include "common/win/key_filter.hpp"
#include "viewer/input/modifiers.hpp"

// The keyboard shortcuts this computer acts on: Ctrl+Alt with a letter or an arrow (Shift and Windows may be held
// as well). Their keys never reach the host; their releases do.
namespace tavrel::input {

enum class Shortcut : uint8_t {
  StatisticsOverlay,      // Ctrl+Alt+N
  HelpOverlay,            // Ctrl+Alt+H
  Volume,                 // Ctrl+Alt+Up and Down, with a step
  Mute,                   // Ctrl+Alt+M
  CtrlAltDel,             // Ctrl+Alt+End
  Upload,                 // Ctrl+Alt+U
  TransferBar,            // Ctrl+Alt+B
  LastDownload,           // Ctrl+Alt+J
  FullscreenEveryScreen,  // Ctrl+Alt+F: fullscreen 1:1 on every screen
};

struct ShortcutPress {
  Shortcut shortcut = Shortcut::StatisticsOverlay;
  int32_t step = 0;  // the volume's change in percent points; 0 for the others

  friend bool operator==(const ShortcutPress&, const ShortcutPress&) = default;
};

std::optional<ShortcutPress> shortcut_for_key(win::PhysicalKey key, Modifiers modifiers);

}  // namespace tavrel::input
