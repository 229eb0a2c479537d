#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// The video rungs that a packet's `rung` counts along: a frame rate and a bit rate each, in the host's order (not
// sorted: 30 and 60 frames a second alternate as the rate climbs). Plain data.
namespace tavrel::media {

struct VideoRung {
  uint32_t fps = 0;
  uint32_t kbps = 0;

  bool operator==(const VideoRung&) const = default;
};

inline constexpr std::array<VideoRung, 13> kDefaultVideoLadder{{
    {30, 800},
    {30, 1500},
    {30, 3000},
    {30, 4000},
    {60, 5000},
    {30, 6500},
    {60, 10000},
    {30, 13000},
    {60, 20000},
    {30, 26000},
    {60, 40000},
    {30, 52000},
    {30, 80000},
}};

inline constexpr size_t kTopVideoRung = kDefaultVideoLadder.size() - 1;

// The rung at `index`, or the last one past the end.
constexpr VideoRung video_rung(size_t index) { return kDefaultVideoLadder[std::min(index, kTopVideoRung)]; }

}  // namespace tavrel::media
