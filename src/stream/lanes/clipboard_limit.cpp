#include "stream/lanes/clipboard_limit.hpp"

#include "common/base/enum_table.hpp"
#include "common/base/shared.hpp"

namespace tavrel::lanes {
namespace {

struct Limits {
  Shared<ClipboardLimit> setting;
  Shared<ClipboardLimit> ticket;
};

Limits& limits() {
  static Limits instance;
  return instance;
}

}  // namespace

std::string_view direction_name(ClipboardDirection direction) {
  constexpr EnumTable<ClipboardDirection> kNames({"None", "HostToClient", "ClientToHost", "Both"});
  return kNames[direction];
}

void set_setting_clipboard_limit(ClipboardDirection direction) { limits().setting.set(direction); }
void set_ticket_clipboard_limit(ClipboardLimit limit) { limits().ticket.set(limit); }

ClipboardLimit setting_clipboard_limit() { return limits().setting.get(); }
ClipboardLimit ticket_clipboard_limit() { return limits().ticket.get(); }

ClipboardLimit intersect(ClipboardLimit a, ClipboardLimit b) {
  if (!a) return b;
  if (!b) return a;
  // Bit 0 lets text come from the host, bit 1 lets it go to the host.
  return static_cast<ClipboardDirection>(static_cast<uint8_t>(*a) & static_cast<uint8_t>(*b));
}

ClipboardLimit effective_clipboard_limit() { return intersect(setting_clipboard_limit(), ticket_clipboard_limit()); }

}  // namespace tavrel::lanes
