#include "viewer/input/keyboard.hpp"

#include "common/base/log.hpp"
#include "viewer/input/scan_code.hpp"

namespace tavrel::input {
namespace {

constexpr log::Target kLog{"vesk_client::input"};

constexpr win::PhysicalKey kQ{0x0010};
constexpr win::PhysicalKey kF11{0x0057};

KeyAnswer to_host(const win::KeyEvent& event, KeyContext context) {
  const auto code = swap_ctrl_meta(event.key, context.swap_ctrl_meta);
  if (!code) return {};
  return {.send = wire::Key{*code, event.down}};
}

KeyAnswer run(ShortcutPress press) {
  if (press.shortcut == Shortcut::CtrlAltDel) {
    kLog.info("ctrl+alt+end: sending Ctrl+Alt+Del to the host");
    return {.send = wire::CtrlAltDel{}};
  }
  return {.action = press};
}

}  // namespace

KeyAnswer Keyboard::on_session_key(const win::KeyEvent& event, KeyContext context) {
  owner_.check();
  modifiers_.on_key(event);
  if (event.down) {
    const Modifiers held = modifiers();
    if (event.key == kQ && held.control && held.shift && held.alt && context.fullscreen) {
      return {.action = LeaveFullscreen{}};
    }
    if (const auto press = shortcut_for_key(event.key, held)) return run(*press);
    if (event.key == kF11) return {.action = ToggleFullscreen{}};
  }
  return to_host(event, context);
}

KeyAnswer Keyboard::on_extra_key(const win::KeyEvent& event, KeyContext context) {
  owner_.check();
  modifiers_.on_key(event);
  if (event.down) {
    if (const auto press = shortcut_for_key(event.key, modifiers())) return run(*press);
    if (event.key == kF11) return {.action = ToggleFullscreen{}};
  }
  return to_host(event, context);
}

}  // namespace tavrel::input
