#pragma once

#include <cstdint>

#include "common/base/error.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// Lanes: side traffic on streams of its own, so that it never waits behind video on the media stream. Every lane
// is a bidirectional stream that the viewer opens, gives its send priority (higher goes first) and begins with its
// tag byte; after the tag, frames as on the media stream.
namespace tavrel::media {

enum class LaneTag : uint8_t {
  Clipboard = 1,
  Input = 2,
  Files = 3,
  Attach = 5,
  Redial = 6,
  Typing = 7,
  Features = 8,
  SecurityKeys = 10,
  UsbIp = 11,
  AudioQuality = 12,
};

// Input before clipboard text, clipboard text before file chunks.
constexpr int32_t lane_priority(LaneTag tag) {
  switch (tag) {
    case LaneTag::Clipboard:
      return -1;
    case LaneTag::Input:
      return 10;
    case LaneTag::Files:
      return -20;
    case LaneTag::Attach:
      return 0;
    case LaneTag::Redial:
      return 0;
    case LaneTag::Typing:
      return 10;
    case LaneTag::Features:
      return 10;
    case LaneTag::SecurityKeys:
      return 10;
    case LaneTag::UsbIp:
      return -1;
    case LaneTag::AudioQuality:
      return 10;
  }
  return 0;
}

// Opens the stream, sets its priority and writes the tag; nothing else is written or read. On a failed write both
// halves are released before the error comes back.
Task<Result<quic::BiStream>> open_lane_stream(quic::Connection& connection, uint8_t tag, int32_t priority);

inline Task<Result<quic::BiStream>> open_lane(quic::Connection& connection, LaneTag tag) {
  return open_lane_stream(connection, static_cast<uint8_t>(tag), lane_priority(tag));
}

}  // namespace tavrel::media
