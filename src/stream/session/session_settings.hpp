#pragma once

#include "common/env/settings.hpp"
#include "stream/sound/audio_loss_mode.hpp"
#include "transport/quic/transport_tuning.hpp"

namespace tavrel::session {

// What the settings say about reaching a host and the session there, as the program's start-up read them: handed to
// every attempt, which outlives none of it.
struct SessionSettings {
  quic::TransportTuning transport;
  sound::AudioLossMode audio_loss = sound::AudioLossMode::Silence;  // TAVREL_CLIENT_AUDIO_LOSS
  bool p2p_media = true;  // TAVREL_P2P_MEDIA is anything but "0", blanks around it ignored

  static SessionSettings of(const env::Settings& settings);
};

}  // namespace tavrel::session
