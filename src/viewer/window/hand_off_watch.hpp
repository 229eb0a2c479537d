#pragma once

#include <cstdint>
#include <optional>

#include "common/base/time.hpp"
#include "viewer/menus/stage_rings.hpp"

// How long the session window's pictures wait between their last packet's arrival and the present call, less their
// decoding: the queues and thread wake-ups on the way, which nothing but the clock should stand in. Plain data, on
// the window's thread.
namespace tavrel::window {

struct HandOffReport {
  uint32_t p50_us = 0;
  uint32_t p99_us = 0;
  // Of the wait, the part before decoding began: the session thread's and the decoder queue's, with the window's
  // own the rest.
  uint32_t before_decoding_p99_us = 0;
  uint32_t pictures = 0;
};

class HandOffWatch {
 public:
  // Pictures to a report, which the ring holds exactly: ten seconds of a 60 frames-per-second stream.
  static constexpr uint32_t kPictures = menus::Ring::kSize;

  // A picture about to be drawn: the report of the last kPictures once this one completes them.
  std::optional<HandOffReport> on_picture(Instant received_at, Duration before_decoding, Duration decoding,
                                          Instant drawing_starts);

 private:
  menus::Ring ring_;
  menus::Ring before_decoding_;
  uint32_t count_ = 0;
};

}  // namespace tavrel::window
