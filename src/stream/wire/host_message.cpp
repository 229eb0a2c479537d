#include "stream/wire/host_message.hpp"

#include <format>

#include "common/base/enum_table.hpp"
#include "common/base/overloaded.hpp"

namespace tavrel::wire {

std::string_view variant_name(const MediaHostToClient& message) {
  constexpr VariantNames<MediaHostToClient> names({"Accepted", "Clipboard", "Packet", "Audio", "Error", "End",
                                                   "EchoReply", "CursorShape", "CursorState", "CursorEmbedded",
                                                   "HostDisplayChanged"});
  return names[message];
}

std::string describe(const MediaHostToClient& message) {
  const auto sizes = std::visit(
      Overloaded{
          [](const Accepted& accepted) {
            return std::format(" ({} monitors, {} candidates)", accepted.monitors.size(), accepted.candidates.size());
          },
          [](const HostClipboard& clipboard) { return std::format(" ({} bytes)", clipboard.text.size()); },
          [](const EncodedPacket& packet) { return std::format(" ({} bytes)", packet.data.size()); },
          [](const AudioPacket& packet) { return std::format(" ({} bytes)", packet.data.size()); },
          [](const HostError& error) { return std::format(" ({} bytes)", error.text.size()); },
          [](const CursorShape& shape) { return std::format(" ({} bytes)", shape.rgba.size()); },
          [](const auto&) { return std::string(); },
      },
      message);
  return std::string(variant_name(message)) + sizes;
}

}  // namespace tavrel::wire
