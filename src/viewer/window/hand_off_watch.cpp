#include "viewer/window/hand_off_watch.hpp"

#include <algorithm>

namespace tavrel::window {

std::optional<HandOffReport> HandOffWatch::on_picture(Instant received_at, Duration decoding, Instant drawing_starts) {
  // A clock that steps, or a decoder that counted time it also spent waiting, gives a wait below zero: none.
  const int64_t waited_us = std::max<int64_t>(whole_us(drawing_starts - received_at - decoding), 0);
  ring_.push(static_cast<uint32_t>(std::min<int64_t>(waited_us, UINT32_MAX)));
  if (++count_ < kPictures) return std::nullopt;
  count_ = 0;
  return HandOffReport{ring_.percentile(0.5), ring_.percentile(0.99), kPictures};
}

}  // namespace tavrel::window
