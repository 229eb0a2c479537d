#include "stream/media/audio_quality_lane.hpp"

#include "stream/lanes/lanes.hpp"
#include "transport/quic/framing.hpp"

namespace tavrel::media {

Bytes audio_quality_body(const AudioFormat& format) {
  Bytes body;
  append_le(body, format.max_kbps);
  body.push_back(format.channels);
  return body;
}

Task<void> small_message_lane(quic::Connection connection, Watched<AudioFormat>::Watcher request) {
  auto lane = co_await lanes::open_lane(connection, lanes::LaneTag::AudioQuality);
  if (!lane) co_return;
  AudioFormat format = request.take();
  for (;;) {
    if (!co_await quic::send_frame(lane->send, audio_quality_body(format))) co_return;
    format = co_await request.changed();
  }
}

}  // namespace tavrel::media
