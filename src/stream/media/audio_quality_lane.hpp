#pragma once

#include "stream/media/session_options.hpp"
#include "transport/async/task.hpp"
#include "transport/async/watched.hpp"
#include "transport/quic/connection.hpp"

// Tells the host the audio quality the viewer wants: the request current when the lane opens, then every change.
// Nothing comes back; on any failure the host keeps the quality it had.
namespace tavrel::media {

// The 5-byte body: max_kbps, little-endian, then the channel count.
Bytes audio_quality_body(const AudioFormat& format);

// Runs until a write fails or it is stopped; stopping finishes the lane.
Task<void> small_message_lane(quic::Connection connection, Watched<AudioFormat>::Watcher request);

}  // namespace tavrel::media
