#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "common/base/shared.hpp"
#include "common/base/video_codec.hpp"
#include "playback/video/decoded_frame.hpp"
#include "playback/video/frame_buffers.hpp"
#include "playback/video/stream_decoder.hpp"
#include "stream/sinks/video_sink.hpp"

// The window session's side of the decode thread: each monitor's newest picture and its stream's colour, for the
// window to take on the main thread, and the counts of the statistics overlay.
namespace tavrel::video {

// A decoded picture waiting for its window, with when its packet came in and how long decoding it took: the
// window counts the rest of the way to its present call as the hand-off latency.
struct PublishedFrame {
  DecodedFrame frame;
  Instant received_at{};
  Duration before_decoding{};  // from its last packet to its decoding's start: the session thread and the queue
  Duration decoding{};
  uint32_t replaced = 0;  // pictures of the monitor that this one took the place of before the window took any
};

// What the window reads. Each member has its own lock, and the decode thread never holds both.
struct FrameSink {
  // The window gives each picture's memory back here once it is shown, for the decoders to write the next into.
  FrameBuffers buffers;
  Shared<std::map<uint16_t, PublishedFrame>> latest_frames;  // the window takes them out
  // Each monitor's stream colour, as pack_colour gives it: every window's presenter matches its own surface to its
  // own stream. A monitor not listed has described no colour yet.
  Shared<std::map<uint16_t, std::array<uint8_t, 4>>> colour_slots;
  // Called on the decode thread after each picture is in place, with no lock held: the window's loop sleeps until
  // then. Set before the sink is handed to a session.
  std::function<void()> on_published;
};

struct StreamFormat {
  uint32_t width = 0;
  uint32_t height = 0;
  VideoCodec codec = VideoCodec::H264;
};

// One decoded picture's times: the host's stages and this client's decode.
struct FrameStages {
  wire::StageTimings host;
  uint32_t decode_us = 0;
};

struct DecodeStats {
  static constexpr size_t kStageRing = 240;  // a few seconds of pictures

  std::atomic<uint64_t> bytes_received{0};
  std::atomic<uint64_t> frames_decoded{0};
  Shared<std::optional<StreamFormat>> stream_format;
  Shared<std::deque<FrameStages>> stages;  // newest last, at most kStageRing

  void record_stages(const FrameStages& frame);
};

inline constexpr uint8_t kPictureHandedOn = 2;

// One monitor's decoding in a window session. Either shared object may be absent; pictures are then dropped or
// go uncounted.
struct MonitorSlot {
  StreamDecoder decoder;
  std::shared_ptr<FrameSink> window;
  std::shared_ptr<DecodeStats> stats;
  uint16_t monitor_id = 0;
};

// Decodes one packet and publishes its picture: answers kPictureHandedOn, or the decoder's reason for none.
uint8_t decode_for_monitor(MonitorSlot& slot, const wire::EncodedPacket& packet);

class ViewerVideoSink final : public sinks::VideoSink {
 public:
  // `refusal` is the one the windows' presenters refuse through, handed to every monitor's decoder.
  ViewerVideoSink(std::shared_ptr<FrameSink> window, std::shared_ptr<DecodeStats> stats, DecodeSettings settings,
                  std::shared_ptr<const ZeroCopyRefusal> refusal)
      : window_(std::move(window)),
        stats_(std::move(stats)),
        settings_(std::move(settings)),
        refusal_(std::move(refusal)) {}

  std::unique_ptr<sinks::MonitorDecoder> open_monitor(uint16_t monitor) override;

 private:
  std::shared_ptr<FrameSink> window_;
  std::shared_ptr<DecodeStats> stats_;
  DecodeSettings settings_;
  std::shared_ptr<const ZeroCopyRefusal> refusal_;
};

}  // namespace tavrel::video
