#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/base/time.hpp"

// Spaces keyframe requests out: a host that is already sending one gains nothing from being asked again, so the
// session asks at most about once a second whatever the number of reasons.
namespace tavrel::media {

enum class KeyframeReason : uint8_t {
  NoPictureYet,
  DecodeFailed,
  ArrivedLate,
  DecoderBehind,
  Abandoned,
  NeverArrived,
  Unanswered,
  ScreenWithoutPicture,
  Last = ScreenWithoutPicture,
};

// "no_picture_yet", "decode_failed", ...
std::string_view reason_name(KeyframeReason reason);

class KeyframeGate {
 public:
  // A pass counts as a request sent now. `blocked` is an intra-only stream, which keyframes cannot help.
  bool may_ask(Instant now, bool blocked) {
    if (blocked || !second_passed(now)) return false;
    last_asked_ = now;
    return true;
  }

  // The watchdog's question on each tick: before any request only a screen still waiting gets one.
  bool may_ask_on_tick(Instant now, bool screens_waiting) {
    if (!last_asked_ && !screens_waiting) return false;
    if (!second_passed(now)) return false;
    last_asked_ = now;
    return true;
  }

  // A request went out and no keyframe has come since.
  bool outstanding() const { return last_asked_.has_value(); }

  void on_keyframe() { last_asked_.reset(); }

 private:
  bool second_passed(Instant now) const { return !last_asked_ || now - *last_asked_ >= 1s; }

  std::optional<Instant> last_asked_;
};

}  // namespace tavrel::media
