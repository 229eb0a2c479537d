#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "common/base/thread_owner.hpp"
#include "common/base/time.hpp"
#include "common/win/window_event.hpp"
#include "stream/wire/input_event.hpp"
#include "viewer/input/letterbox.hpp"
#include "viewer/input/pointer_stats.hpp"

// Pointer, button, wheel and touch events of the viewer's windows as the host receives them.
namespace tavrel::input {

// A position in a window's client area, in physical pixels.
struct WindowPoint {
  float x = 0;
  float y = 0;

  friend bool operator==(const WindowPoint&, const WindowPoint&) = default;
};

using win::TouchPhase;

// One finger at a time acts as the left button across the whole viewer.
struct TouchMove {
  double x = 0;
  double y = 0;
  friend bool operator==(const TouchMove&, const TouchMove&) = default;
};
struct TouchPress {
  friend bool operator==(TouchPress, TouchPress) = default;
};
struct TouchRelease {
  friend bool operator==(TouchRelease, TouchRelease) = default;
};
using TouchAction = std::variant<TouchMove, TouchPress, TouchRelease>;

class TouchState {
 public:
  std::vector<TouchAction> on_touch(uint64_t finger, TouchPhase phase, double x, double y);
  // The session window lost the focus: the finger that holds the button lets go.
  std::vector<TouchAction> release();

 private:
  std::optional<uint64_t> holder_;
};

// No position goes with a button or the wheel: the host uses the last one it received.
wire::InputEvent button_event(const win::event::Button& event);
wire::InputEvent wheel_event(const win::event::Wheel& event);

// The pointer rules of the session window (host monitor 0) and of the additional-monitor windows, with what they
// share: where the pointer was last seen, the warp the viewer is waiting to see, the statistics and the positions
// sent. Owned by the main thread.
class Pointer {
 public:
  // `sizes` is absent while the session window has no presenter: then only the position is noted.
  std::optional<wire::InputEvent> on_session_move(WindowPoint at, const std::optional<ViewSizes>& sizes, Instant now);
  std::optional<wire::InputEvent> on_extra_move(WindowPoint at, const ViewSizes& sizes, uint16_t monitor);
  void on_session_left() {
    owner_.check();
    last_pointer_.reset();
  }
  // A pen on the session window moves its pointer too.
  void on_session_pen(WindowPoint at) {
    owner_.check();
    last_pointer_ = at;
  }

  // Touch on the session window, or on an additional-monitor window (with its sizes and monitor).
  std::vector<wire::InputEvent> on_session_touch(uint64_t finger, TouchPhase phase, WindowPoint at,
                                                 const std::optional<ViewSizes>& sizes, Instant now);
  std::vector<wire::InputEvent> on_extra_touch(uint64_t finger, TouchPhase phase, WindowPoint at,
                                               const ViewSizes& sizes, uint16_t monitor);
  // The session window lost the focus.
  std::vector<wire::InputEvent> release_touch();

  // This computer's pointer is being moved to `target`: the move that arrives there is not the person's.
  void expect_warp(WindowPoint target) {
    owner_.check();
    pending_warp_ = target;
  }

  const std::optional<WindowPoint>& last_pointer() const {
    owner_.check();
    return last_pointer_;
  }
  uint32_t warps_swallowed() const {
    owner_.check();
    return warps_swallowed_;
  }
  uint32_t take_warps_swallowed() {
    owner_.check();
    return std::exchange(warps_swallowed_, 0);
  }
  SentPointerRing& sent_pointers() {
    owner_.check();
    return sent_pointers_;
  }
  const std::map<uint16_t, PointerStats>& stats() const {
    owner_.check();
    return stats_;
  }
  // For the periodic report, which starts the next period empty.
  std::map<uint16_t, PointerStats> take_stats() {
    owner_.check();
    return std::exchange(stats_, {});
  }

 private:
  bool is_warp_echo(WindowPoint at);
  wire::InputEvent send_position(WindowPoint at, const ViewSizes& sizes, uint16_t monitor);
  using TouchMover = std::function<std::optional<wire::InputEvent>(WindowPoint)>;
  static std::vector<wire::InputEvent> apply_touch(const std::vector<TouchAction>& actions, const TouchMover& move);

  std::optional<WindowPoint> last_pointer_;
  std::optional<WindowPoint> pending_warp_;
  uint32_t warps_swallowed_ = 0;
  std::map<uint16_t, PointerStats> stats_;
  SentPointerRing sent_pointers_;
  TouchState touch_;
  ThreadOwner owner_{"Pointer"};
};

}  // namespace tavrel::input
