#include "stream/sound/audio_ladder.hpp"

#include <cmath>
#include <limits>

#include "common/base/panic.hpp"

namespace tavrel::sound {

namespace {

uint32_t usable_kbps(uint32_t available_kbps, float headroom) {
  const float usable = static_cast<float>(available_kbps) * headroom;
  if (!(usable > 0)) return 0;
  if (usable >= static_cast<float>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(usable);
}

struct Candidate {
  size_t index = 0;
  bool below = false;
};

Candidate candidate_for(std::span<const AudioRung> rungs, uint32_t usable) {
  if (rungs.empty() || rungs.front().kbps > usable) return {.index = 0, .below = true};
  size_t index = 0;
  while (index + 1 < rungs.size() && rungs[index + 1].kbps <= usable) ++index;
  return {.index = index};
}

}  // namespace

std::vector<AudioRung> default_audio_ladder() {
  return {
      {.kbps = 12, .encoder_hint = 1000, .encoder_flags = {1, 0}},
      {.kbps = 16, .encoder_hint = 1000, .encoder_flags = {1, 0}},
      {.kbps = 24, .encoder_hint = 3000, .encoder_flags = {1, 0}},
      {.kbps = 32, .encoder_hint = 3000, .encoder_flags = {1, 0}},
  };
}

const AudioRung& rung_at(std::span<const AudioRung> rungs, size_t index) {
  ensure(!rungs.empty(), "an audio ladder has at least one rung");
  return rungs[std::min(index, rungs.size() - 1)];
}

AudioLadder::AudioLadder(std::vector<AudioRung> rungs, Tuning tuning, size_t start)
    : rungs_(std::move(rungs)),
      tuning_(tuning),
      current_(rungs_.empty() ? start : std::min(start, rungs_.size() - 1)) {}

AudioStep AudioLadder::step(uint32_t available_kbps, SessionMs now) {
  owner_.check();
  ensure(!rungs_.empty(), "an audio ladder has at least one rung");
  const size_t before = current_;
  const Candidate candidate = candidate_for(rungs_, usable_kbps(available_kbps, tuning_.headroom));
  if (candidate.index < current_) {
    current_ = candidate.index;
    above_count_ = 0;
    last_change_ = now;
  } else if (candidate.index > current_) {
    if (above_count_ < std::numeric_limits<uint32_t>::max()) ++above_count_;
    if (now.ms_since(last_change_) >= tuning_.hold_ms && above_count_ >= tuning_.required) {
      ++current_;  // one rung, however far above the candidate is
      above_count_ = 0;
      last_change_ = now;
    }
  }
  return {
      .index = current_, .rung = rung_at(rungs_, current_), .changed = current_ != before, .below = candidate.below};
}

}  // namespace tavrel::sound
