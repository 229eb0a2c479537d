#include "stream/sound/audio_loss_mode.hpp"

#include "common/base/text.hpp"

namespace tavrel::sound {

std::string_view loss_mode_name(AudioLossMode mode) { return mode == AudioLossMode::Guess ? "guess" : "silence"; }

AudioLossMode parse_audio_loss_mode(std::optional<std::string_view> value) {
  if (!value) return AudioLossMode::Silence;
  const std::string word = ascii_lower(trim(*value));
  return word == "conceal" || word == "guess" ? AudioLossMode::Guess : AudioLossMode::Silence;
}

}  // namespace tavrel::sound
