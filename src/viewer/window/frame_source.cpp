#include "viewer/window/frame_source.hpp"

namespace tavrel::window {

std::optional<FrameSource::Taken> SinkFrames::take(uint16_t monitor) {
  std::optional<video::PublishedFrame> frame;
  {
    auto frames = sink_->latest_frames.lock();
    const auto found = frames->find(monitor);
    if (found == frames->end()) return std::nullopt;
    frame = std::move(found->second);
    frames->erase(found);
  }
  seen_.insert(monitor);
  // The decode thread writes a monitor's colour before its picture, so the colour read now is never older than it.
  auto colours = sink_->colour_slots.lock();
  const auto colour = colours->find(monitor);
  return Taken{std::move(frame->frame), colour == colours->end() ? video::pack_colour(std::nullopt) : colour->second,
               frame->received_at,      frame->before_decoding,
               frame->decoding,         frame->replaced};
}

std::vector<uint16_t> SinkFrames::streamed() {
  for (const auto& [monitor, frame] : *sink_->latest_frames.lock()) seen_.insert(monitor);
  return {seen_.begin(), seen_.end()};
}

std::optional<FrameSource::Taken> DemoSource::take(uint16_t monitor) {
  if (monitor != 0) return std::nullopt;
  auto frame = frames_.next();
  if (!frame) return std::nullopt;
  return Taken{std::move(*frame), video::pack_colour(std::nullopt)};
}

}  // namespace tavrel::window
