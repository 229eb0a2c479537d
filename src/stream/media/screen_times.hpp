#pragma once

#include <cstdint>
#include <vector>

#include "stream/wire/encoded_packet.hpp"

// The newest picture time seen for each host monitor, and its newest keyframe's: a packet no newer than what its
// screen already showed can only spoil the picture.
namespace tavrel::media {

enum class Lateness {
  Fresh,       // the monitor's newest; recorded
  Superseded,  // late, and a newer keyframe already repaired the screen
  Late,        // late, and nothing newer repaired it
};

class ScreenTimes {
 public:
  Lateness admit(const wire::EncodedPacket& packet);

 private:
  struct Screen {
    uint16_t monitor;
    uint64_t newest_pts = 0;
    std::optional<uint64_t> newest_keyframe;
    uint64_t received = 0;
  };

  Screen* find(uint16_t monitor);

  std::vector<Screen> screens_;  // a handful: looked up by walking
};

}  // namespace tavrel::media
