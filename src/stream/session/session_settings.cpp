#include "stream/session/session_settings.hpp"

#include "stream/paths/direct_path_state.hpp"

namespace tavrel::session {

SessionSettings SessionSettings::of(const env::Settings& settings) {
  return {.transport = quic::TransportTuning::of(settings),
          .audio_loss = sound::parse_audio_loss_mode(settings.client_audio_loss),
          .p2p_media = paths::p2p_media_enabled(settings.p2p_media)};
}

}  // namespace tavrel::session
