#include "viewer/window/hand_off_watch.hpp"

#include <algorithm>

namespace tavrel::window {

namespace {

// A clock that steps, or a decoder that counted time it also spent waiting, gives a wait below zero: none.
uint32_t whole_us_or_none(Duration wait) {
  return static_cast<uint32_t>(std::clamp<int64_t>(whole_us(wait), 0, UINT32_MAX));
}

}  // namespace

std::optional<HandOffReport> HandOffWatch::on_picture(Instant received_at, Duration before_decoding, Duration decoding,
                                                      Instant drawing_starts) {
  ring_.push(whole_us_or_none(drawing_starts - received_at - decoding));
  before_decoding_.push(whole_us_or_none(before_decoding));
  if (++count_ < kPictures) return std::nullopt;
  count_ = 0;
  return HandOffReport{ring_.percentile(0.5), ring_.percentile(0.99), before_decoding_.percentile(0.99), kPictures};
}

}  // namespace tavrel::window
