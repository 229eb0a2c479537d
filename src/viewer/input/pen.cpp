#include "viewer/input/pen.hpp"

#include <algorithm>

namespace tavrel::input {
namespace {

using wire::PenPhase;

constexpr uint32_t kMaxPressure = 1024;

// The pen leaves the host: a last event out of range, with the values it had and no pressure.
void lift_pen(PenState& state, std::vector<wire::InputEvent>& out) {
  const std::optional<wire::Pen> held = std::exchange(state.held, std::nullopt);
  if (!state.in_range) return;
  wire::Pen away = held.value_or(wire::Pen{});
  away.phase = PenPhase::Away;
  if (away.pressure) away.pressure = 0;
  out.emplace_back(away);
}

void release_button(PenState& state, std::vector<wire::InputEvent>& out) {
  if (auto button = std::exchange(state.held_button, std::nullopt)) {
    out.emplace_back(wire::ButtonChanged{.button = *button, .down = false});
  }
}

void switch_mode(PenState& state, std::vector<wire::InputEvent>& out) {
  if (state.as_pen && !state.host_reads_pens) {
    state.as_pen = false;
    state.held.reset();
  }
  const bool wanted = state.host_reads_pens && !state.pen_as_mouse;
  if (state.down || wanted == state.as_pen) return;
  if (wanted) {
    release_button(state, out);
  } else {
    lift_pen(state, out);
  }
  state.as_pen = wanted;
}

PenPhase normalise(PenState& state, PenPhase phase) {
  PenPhase result = phase;
  switch (phase) {
    case PenPhase::Hover:
    case PenPhase::Up:
      result = state.down ? PenPhase::Up : PenPhase::Hover;
      state.down = false;
      break;
    case PenPhase::Down:
    case PenPhase::Move:
      result = state.down ? PenPhase::Move : PenPhase::Down;
      state.down = true;
      break;
    case PenPhase::Away:
      state.down = false;
      break;
  }
  state.in_range = phase != PenPhase::Away;
  return result;
}

void as_mouse(PenState& state, const MappedPen& sample, PenPhase phase, std::vector<wire::InputEvent>& out) {
  const wire::PointerMoved at{.x = sample.x, .y = sample.y, .monitor = sample.monitor};
  if (phase != PenPhase::Away) out.emplace_back(at);
  if (phase == PenPhase::Down && !state.held_button) {
    const wire::MouseButton button =
        sample.buttons & kPenBarrel ? wire::MouseButton{wire::RightButton{}} : wire::MouseButton{wire::LeftButton{}};
    state.held_button = button;
    out.emplace_back(wire::ButtonChanged{.button = button, .down = true});
  } else if (phase == PenPhase::Up || phase == PenPhase::Away) {
    release_button(state, out);
  }
}

}  // namespace

uint16_t scale_pressure(uint32_t reported) {
  return static_cast<uint16_t>((std::min(reported, kMaxPressure) * 65535u + 512u) / kMaxPressure);
}

int8_t clamp_tilt(int32_t degrees) { return static_cast<int8_t>(std::clamp(degrees, -90, 90)); }

void PenQueue::push(PenSample sample) {
  const std::scoped_lock lock(mutex_);
  if (samples_.size() >= kLimit) samples_.erase(samples_.begin(), samples_.begin() + kTrim);
  samples_.push_back(sample);
}

std::vector<PenSample> PenQueue::take() {
  const std::scoped_lock lock(mutex_);
  return std::exchange(samples_, {});
}

std::vector<wire::InputEvent> pen_to_input(PenState& state, const MappedPen& sample) {
  std::vector<wire::InputEvent> out;
  switch_mode(state, out);
  const PenPhase phase = normalise(state, sample.phase);
  if (!state.as_pen) {
    as_mouse(state, sample, phase, out);
    return out;
  }
  const wire::Pen pen{.x = sample.x,
                      .y = sample.y,
                      .monitor = sample.monitor,
                      .phase = phase,
                      .pressure = sample.pressure,
                      .tilt = sample.tilt,
                      .rotation = sample.rotation,
                      .buttons = sample.buttons};
  state.held = pen;
  out.emplace_back(pen);
  return out;
}

}  // namespace tavrel::input
