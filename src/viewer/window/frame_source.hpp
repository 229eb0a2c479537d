#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "playback/video/decoded_frame.hpp"
#include "playback/video/viewer_sink.hpp"
#include "viewer/window/demo_frames.hpp"

// Where the session window's pictures come from: the session's frame sink, or the demo's own pictures.
// On the window's thread.
namespace tavrel::window {

class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // A picture of the monitor is waiting; it is not taken.
  virtual bool waiting(uint16_t monitor) = 0;
  // The newest picture of the monitor, taken out, and the colour of its stream as the colour slot packs it.
  struct Taken {
    video::DecodedFrame frame;
    std::array<uint8_t, 4> colour;
    std::optional<Instant> received_at;  // of its packet, for a picture that came from the host
    Duration before_decoding{};          // from then to its decoding's start
    Duration decoding{};
    uint32_t replaced = 0;  // decoded pictures of the monitor that were never taken, since the last one was
  };
  virtual std::optional<Taken> take(uint16_t monitor) = 0;
  // A taken picture that is now in the window's textures, for its memory to be used again.
  virtual void give_back(video::DecodedFrame) {}
  // The monitors that have sent a picture in this viewer's life, ascending, whether or not it was taken since: a
  // still desktop sends each monitor's picture once.
  virtual std::vector<uint16_t> streamed() = 0;
};

class SinkFrames final : public FrameSource {
 public:
  explicit SinkFrames(std::shared_ptr<video::FrameSink> sink) : sink_(std::move(sink)) {}

  bool waiting(uint16_t monitor) override { return sink_->latest_frames.lock()->contains(monitor); }
  std::optional<Taken> take(uint16_t monitor) override;
  void give_back(video::DecodedFrame frame) override { sink_->buffers.give_back(std::move(frame)); }
  std::vector<uint16_t> streamed() override;

 private:
  std::shared_ptr<video::FrameSink> sink_;
  std::set<uint16_t> seen_;  // every monitor a picture was found waiting for
};

// A new picture at every redraw; the loop's 8 ms rule paces it.
class DemoSource final : public FrameSource {
 public:
  DemoSource(uint32_t width, uint32_t height) : frames_(width, height) {}

  bool waiting(uint16_t) override { return false; }
  std::optional<Taken> take(uint16_t monitor) override;
  std::vector<uint16_t> streamed() override { return {}; }

 private:
  DemoFrames frames_;
};

}  // namespace tavrel::window
