#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "common/base/bytes.hpp"
#include "common/base/time.hpp"

// What the window sends of the person's input: on the input lane as it is, or inside an Input message.
namespace tavrel::wire {

// Absolute, with x and y scaled to 0..65535 across the host monitor `monitor`.
struct PointerMoved {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t monitor = 0;
};

struct PointerDelta {
  int32_t dx = 0;
  int32_t dy = 0;
};

struct LeftButton {};
struct RightButton {};
struct MiddleButton {};
struct OtherButton {
  uint8_t code = 0;  // 1 back, 2 forward
};
using MouseButton = std::variant<LeftButton, RightButton, MiddleButton, OtherButton>;

struct ButtonChanged {
  MouseButton button;
  bool down = false;
};

// One line of a classic wheel is 120.
struct Wheel {
  int32_t dx = 0;
  int32_t dy = 0;
};

// A set-1 scan code; extended keys are 0xE000 plus the code.
struct Key {
  uint32_t code = 0;
  bool down = false;
};

// Never produced by this viewer; its place and types are the host's.
struct TextInput {
  uint16_t first = 0;
  Bytes bytes;
};

struct CtrlAltDel {};

enum class PenPhase : uint8_t { Hover, Down, Move, Up, Away };

struct Pen {
  uint16_t x = 0;
  uint16_t y = 0;
  uint16_t monitor = 0;
  PenPhase phase = PenPhase::Hover;
  std::optional<uint16_t> pressure;               // 0..65535
  std::optional<std::pair<int8_t, int8_t>> tilt;  // degrees, -90..90 per axis
  std::optional<uint16_t> rotation;               // whole degrees, 0..359
  uint8_t buttons = 0;                            // bit 0 barrel, bit 1 eraser, bit 2 inverted
};

using InputEvent = std::variant<PointerMoved, PointerDelta, ButtonChanged, Wheel, Key, TextInput, CtrlAltDel, Pen>;

// An event on its way from the window to the session. Beside it rides when the window took the message that made
// it, for the input latency; not on the wire. Events that no window made (a test's, a capture's) carry none.
struct TakenInput {
  TakenInput(InputEvent event, std::optional<Instant> taken_at = std::nullopt)  // NOLINT(*-explicit-*)
      : event(std::move(event)), taken_at(taken_at) {}

  InputEvent event;
  std::optional<Instant> taken_at;
};

}  // namespace tavrel::wire
