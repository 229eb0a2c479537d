#pragma once

#include <cstdint>

#include "common/base/shared_bytes.hpp"
#include "common/base/time.hpp"
#include "common/base/video_codec.hpp"

// One encoded picture of one host monitor, as the host sends it in a Packet message or in reassembled video
// datagrams.
namespace tavrel::wire {

// The host's time for the picture, in microseconds.
struct StageTimings {
  uint32_t capture_us = 0;
  uint32_t encode_us = 0;
  uint32_t send_queue_us = 0;

  bool operator==(const StageTimings&) const = default;
};

struct EncodedPacket {
  uint64_t pts_ms = 0;
  bool keyframe = false;
  uint64_t rung = 0;  // the host's quality-ladder rung that encoded it
  VideoCodec codec = VideoCodec::H264;
  uint32_t width = 0;  // as the host announces it
  uint32_t height = 0;
  StageTimings timings;
  SharedBytes data;  // the compressed picture, an Annex B byte stream for H.264 and HEVC; shares the frame's buffer
  uint16_t monitor_id = 0;
  Instant received_at{};  // when its last byte arrived here, for the hand-off latency; not on the wire
};

}  // namespace tavrel::wire
