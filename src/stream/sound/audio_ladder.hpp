#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/base/ms_stamp.hpp"
#include "common/base/thread_owner.hpp"

// The bit rate of the audio that a session sends to the host: a few rungs, stepped down at once when the available
// rate no longer covers the current one and up by one rung after a hold time and repeated readings above. A plain
// object: time goes in as the session's milliseconds. Owned by the session loop.
namespace tavrel::sound {

struct AudioRung {
  uint32_t kbps = 0;  // also the rate the rung needs
  // Carried with the rung for the encoder's side; the session reads only the bit rate.
  uint32_t encoder_hint = 0;
  uint8_t encoder_flags[2] = {0, 0};
};

// Lowest first: 12, 16, 24 and 32 kbit/s.
std::vector<AudioRung> default_audio_ladder();

// The rung at `index`, or the last one past the end. `rungs` is not empty.
const AudioRung& rung_at(std::span<const AudioRung> rungs, size_t index);

struct AudioStep {
  size_t index = 0;
  AudioRung rung;
  bool changed = false;
  bool below = false;  // the available rate does not cover even the lowest rung
};

class AudioLadder {
 public:
  struct Tuning {
    uint64_t hold_ms = 2000;  // least time between a change and the next step up
    float headroom = 0.9f;    // share of the available rate that a rung may use
    uint32_t required = 2;    // readings above the current rung before a step up
  };

  // Rungs ascending by bit rate. The start is clamped to the last rung.
  AudioLadder(std::vector<AudioRung> rungs, Tuning tuning, size_t start);

  AudioStep step(uint32_t available_kbps, SessionMs now);

  size_t current() const {
    owner_.check();
    return current_;
  }
  const std::vector<AudioRung>& rungs() const {
    owner_.check();
    return rungs_;
  }

 private:
  std::vector<AudioRung> rungs_;
  Tuning tuning_;
  size_t current_;
  SessionMs last_change_;
  uint32_t above_count_ = 0;
  ThreadOwner owner_{"AudioLadder"};
};

}  // namespace tavrel::sound
