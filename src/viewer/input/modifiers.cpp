#include "viewer/input/modifiers.hpp"

#include <algorithm>
#include <array>

namespace tavrel::input {
namespace {

enum Bit : uint8_t {
  kLeftShift = 1 << 0,
  kRightShift = 1 << 1,
  kLeftControl = 1 << 2,
  kRightControl = 1 << 3,
  kLeftAlt = 1 << 4,
  kRightAlt = 1 << 5,
  kLeftWindows = 1 << 6,
  kRightWindows = 1 << 7,
};

struct ModifierKey {
  uint16_t code;
  uint8_t bit;
};
constexpr std::array<ModifierKey, 8> kModifierKeys = {{
    {0x002A, kLeftShift},
    {0x0036, kRightShift},
    {0x001D, kLeftControl},
    {0xE01D, kRightControl},
    {0x0038, kLeftAlt},
    {0xE038, kRightAlt},
    {0xE05B, kLeftWindows},
    {0xE05C, kRightWindows},
}};

}  // namespace

void ModifierKeys::on_key(const win::KeyEvent& event) {
  owner_.check();
  const auto* row = std::ranges::find(kModifierKeys, event.key.code, &ModifierKey::code);
  if (row == kModifierKeys.end()) return;
  held_ = event.down ? (held_ | row->bit) : (held_ & ~row->bit);
}

Modifiers ModifierKeys::current() const {
  owner_.check();
  return {
      .shift = (held_ & (kLeftShift | kRightShift)) != 0,
      .control = (held_ & (kLeftControl | kRightControl)) != 0,
      .alt = (held_ & (kLeftAlt | kRightAlt)) != 0,
      .windows = (held_ & (kLeftWindows | kRightWindows)) != 0,
  };
}

}  // namespace tavrel::input
