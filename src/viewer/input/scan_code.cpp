#include "viewer/input/scan_code.hpp"

#include <algorithm>
#include <array>

namespace tavrel::input {
namespace {

// Keys that have a code on some keyboards but no meaning to the host: the power keys, which would put the host
// to sleep, and the editing keys of keyboards with a row of their own for them. The code Windows gives NumLock
// (0xE045), Pause (0x45), PrintScreen (0xE037) and the Korean language keys is already the one the host wants.
constexpr std::array<uint16_t, 10> kNotSent = {
    0xE05F,  // Sleep
    0xE063,  // WakeUp
    0xE03B,  // Help
    0xE005,  // Again
    0xE008,  // Undo
    0xE00A,  // Paste
    0xE017,  // Cut
    0xE018,  // Copy
    0x0077,  // Lang4, Hiragana
    0x0078,  // Lang3, Katakana
};

struct Swap {
  uint32_t from;
  uint32_t to;
};
constexpr std::array<Swap, 4> kCtrlMetaSwap = {{
    {0x001D, 0xE05B},  // left Control, left Windows
    {0xE05B, 0x001D},
    {0xE01D, 0xE05C},  // right Control, right Windows
    {0xE05C, 0xE01D},
}};

}  // namespace

std::optional<uint32_t> scan_code_for_key(win::PhysicalKey key) {
  if ((key.code & 0xFF) == 0 || std::ranges::contains(kNotSent, key.code)) return std::nullopt;
  return key.code;
}

std::optional<uint32_t> swap_ctrl_meta(win::PhysicalKey key, bool swap) {
  const auto code = scan_code_for_key(key);
  if (!code || !swap) return code;
  const auto* row = std::ranges::find(kCtrlMetaSwap, *code, &Swap::from);
  return row == kCtrlMetaSwap.end() ? *code : row->to;
}

}  // namespace tavrel::input
