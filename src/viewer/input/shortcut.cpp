#include "viewer/input/shortcut.hpp"

#include <algorithm>
#include <array>

namespace tavrel::input {
namespace {

struct ShortcutKey {
  uint16_t code;
  ShortcutPress press;
};
constexpr std::array<ShortcutKey, 10> kShortcuts = {{
    {0x0031, {Shortcut::StatisticsOverlay, 0}},      // N
    {0x0023, {Shortcut::HelpOverlay, 0}},            // H
    {0xE048, {Shortcut::Volume, +10}},               // Up
    {0xE050, {Shortcut::Volume, -10}},               // Down
    {0x0032, {Shortcut::Mute, 0}},                   // M
    {0xE04F, {Shortcut::CtrlAltDel, 0}},             // End
    {0x0016, {Shortcut::Upload, 0}},                 // U
    {0x0030, {Shortcut::TransferBar, 0}},            // B
    {0x0024, {Shortcut::LastDownload, 0}},           // J
    {0x0021, {Shortcut::FullscreenEveryScreen, 0}},  // F
}};

}  // namespace

std::optional<ShortcutPress> shortcut_for_key(win::PhysicalKey key, Modifiers modifiers) {
  if (!modifiers.control || !modifiers.alt) return std::nullopt;
  const auto* row = std::ranges::find(kShortcuts, key.code, &ShortcutKey::code);
  if (row == kShortcuts.end()) return std::nullopt;
  return row->press;
}

}  // namespace tavrel::input
