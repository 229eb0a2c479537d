#include "stream/lanes/clipboard_limit.hpp"

#include "common/base/enum_table.hpp"

namespace tavrel::lanes {

std::string_view direction_name(ClipboardDirection direction) {
  constexpr EnumTable<ClipboardDirection> kNames({"None", "HostToClient", "ClientToHost", "Both"});
  return kNames[direction];
}

ClipboardLimit intersect(ClipboardLimit a, ClipboardLimit b) {
  if (!a) return b;
  if (!b) return a;
  // Bit 0 lets text come from the host, bit 1 lets it go to the host.
  return static_cast<ClipboardDirection>(static_cast<uint8_t>(*a) & static_cast<uint8_t>(*b));
}

}  // namespace tavrel::lanes
