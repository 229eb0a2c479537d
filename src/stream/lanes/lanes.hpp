#pragma once

#include <cstdint>

#include "common/base/error.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// Lanes: side traffic on streams of its own, so that it never waits behind video on the media stream. Every lane
// is a bidirectional stream that the viewer opens, gives its send priority (higher goes first) and begins with its
// tag byte; after the tag, frames as on the media stream.
namespace tavrel::lanes {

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

struct LaneRow {
  LaneTag tag;
  int32_t priority;
};

// Input before clipboard text, clipboard text before file chunks.
inline constexpr LaneRow kLanes[] = {
    {LaneTag::Clipboard, -1}, {LaneTag::Input, 10},        {LaneTag::Files, -20},   {LaneTag::Attach, 0},
    {LaneTag::Redial, 0},     {LaneTag::Typing, 10},       {LaneTag::Features, 10}, {LaneTag::SecurityKeys, 10},
    {LaneTag::UsbIp, -1},     {LaneTag::AudioQuality, 10},
};

constexpr int32_t lane_priority(LaneTag tag) {
  for (const LaneRow& row : kLanes) {
    if (row.tag == tag) return row.priority;
  }
  return 0;
}

// Opens the stream, sets its priority and writes the tag; nothing else is written or read. On a failed write both
// halves are released before the error comes back.
Task<Result<quic::BiStream>> open_lane_stream(quic::Connection& connection, uint8_t tag, int32_t priority);

inline Task<Result<quic::BiStream>> open_lane(quic::Connection& connection, LaneTag tag) {
  return open_lane_stream(connection, static_cast<uint8_t>(tag), lane_priority(tag));
}

}  // namespace tavrel::lanes
