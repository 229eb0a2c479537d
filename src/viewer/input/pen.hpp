#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "stream/wire/input_event.hpp"

// A pen on this machine reaches the host as a pen, with pressure, tilt, rotation, eraser and barrel button, or as a
// mouse. The windows read its samples from Windows' pointer messages before anything else sees them and queue
// them; between batches the application object maps each onto the host's picture and converts it here.
namespace tavrel::input {

inline constexpr uint8_t kPenBarrel = 1;
inline constexpr uint8_t kPenEraser = 2;
inline constexpr uint8_t kPenInverted = 4;

// One queued sample, in the client area of the window whose message carried it.
struct PenSample {
  uintptr_t window = 0;  // the native window handle
  double x = 0;          // physical pixels, with fractions
  double y = 0;
  std::optional<uint16_t> pressure;  // 0..65535
  std::optional<uint16_t> rotation;  // degrees 0..359
  uint8_t buttons = 0;
  wire::PenPhase phase = wire::PenPhase::Hover;  // as Windows reported it; Away is out of range
  std::optional<std::pair<int8_t, int8_t>> tilt;
};

// Windows' 0..1024 pressure on the host's 0..65535 scale.
uint16_t scale_pressure(uint32_t reported);
int8_t clamp_tilt(int32_t degrees);

// The samples of every viewer window, oldest first. Filled inside message dispatch, taken between batches, both on
// the main thread; the lock keeps it sound wherever a message arrives. The application object owns it.
class PenQueue {
 public:
  static constexpr size_t kLimit = 4096;
  static constexpr size_t kTrim = 1024;

  // A queue that reaches the limit first loses its oldest kTrim samples: a stalled window cannot grow it forever.
  void push(PenSample sample);
  std::vector<PenSample> take();

 private:
  std::mutex mutex_;
  std::vector<PenSample> samples_;
};

// The pen's conversion state: plain data, which the application object keeps on its thread and only
// `pen_to_input` changes.
struct PenState {
  std::optional<wire::Pen> held;                 // the last pen event sent while pens go as pens
  bool down = false;                             // the host was told that the pen touches
  bool in_range = false;                         // the host was told that the pen is in range
  std::optional<wire::MouseButton> held_button;  // pressed on the host by the pen as a mouse
  bool as_pen = false;
  bool host_reads_pens = false;  // refreshed at each batch with samples
  bool pen_as_mouse = false;     // the preference, refreshed likewise
};

// One sample already mapped onto the host's picture: what the pen event carries.
struct MappedPen {
  uint16_t monitor = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  wire::PenPhase phase = wire::PenPhase::Hover;
  std::optional<uint16_t> pressure;
  std::optional<std::pair<int8_t, int8_t>> tilt;
  std::optional<uint16_t> rotation;
  uint8_t buttons = 0;
};

// The events for the host, in order. The host sees exactly one Down before the moves in contact and one Up after
// them, and a change between pen and mouse waits until the pen is lifted.
std::vector<wire::InputEvent> pen_to_input(PenState& state, const MappedPen& sample);

}  // namespace tavrel::input
