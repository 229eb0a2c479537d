#include "viewer/window/frame_source.hpp"

namespace tavrel::window {

std::optional<FrameSource::Taken> SinkFrames::take(uint16_t monitor) {
  std::optional<video::DecodedFrame> frame;
  {
    auto frames = sink_->latest_frames.lock();
    const auto found = frames->find(monitor);
    if (found == frames->end()) return std::nullopt;
    frame = std::move(found->second);
    frames->erase(found);
  }
  return Taken{std::move(*frame), sink_->colour_slot.get()};
}

std::optional<FrameSource::Taken> DemoSource::take(uint16_t monitor) {
  if (monitor != 0) return std::nullopt;
  auto frame = frames_.next();
  if (!frame) return std::nullopt;
  return Taken{std::move(*frame), video::pack_colour(std::nullopt)};
}

}  // namespace tavrel::window
