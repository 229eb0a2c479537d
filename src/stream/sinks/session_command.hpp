#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

// The window's commands to the running session, on its unbounded command channel.
namespace tavrel::sinks {

struct ResizeCommand {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t monitor = 0;
};

struct AudioOnCommand {
  bool on = false;
};

// Absent: the window sets no cap.
struct FrameRateCapCommand {
  std::optional<uint32_t> fps;
};

struct FullResolutionCommand {
  bool on = false;
};

struct TypeTextCommand {
  std::string text;
};

struct AudioFormatCommand {
  uint32_t max_kbps = 0;
  uint8_t channels = 0;
};

using SessionCommand = std::variant<ResizeCommand, AudioOnCommand, FrameRateCapCommand, FullResolutionCommand,
                                    TypeTextCommand, AudioFormatCommand>;

}  // namespace tavrel::sinks
