#pragma once

#include <optional>
#include <string_view>

namespace tavrel::sound {

// What a lost audio packet plays as, chosen once per session.
enum class AudioLossMode {
  Silence,  // a short fade, then silence
  Guess,    // the decoder's concealment
};

std::string_view loss_mode_name(AudioLossMode mode);  // "silence", "guess"

// "conceal" and "guess", in any case and with blanks around, are Guess; anything else, or nothing, is Silence.
AudioLossMode parse_audio_loss_mode(std::optional<std::string_view> value);

}  // namespace tavrel::sound
