#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "common/base/thread_owner.hpp"
#include "stream/sound/audio_coding.hpp"
#include "stream/sound/audio_gap.hpp"
#include "stream/sound/audio_ladder.hpp"
#include "stream/sound/audio_setup.hpp"
#include "stream/sound/jitter_buffer.hpp"

// The session's audio, both ways: every packet from the host goes through the jitter buffer, the decoder and the
// gap shaping to the sink; and, when the set-up asks for it, the session sends sound of its own to the host. Both
// are owned by the session loop and run on its task.
namespace tavrel::sound {

struct AudioSummary {
  uint64_t decoded = 0;
  uint64_t decode_failures = 0;
  uint64_t mono_packets = 0;
  uint64_t lost = 0;  // the jitter buffer's, copied at the end
  uint64_t late = 0;
  uint64_t resyncs = 0;
  uint64_t duplicates = 0;
  uint32_t sent_kbps = 0;  // the bit rate of the audio sent to the host, at the end

  bool operator==(const AudioSummary&) const = default;
};

class AudioReceiver {
 public:
  // Datagram audio waits for three packets, so that one reordered packet can still fill its slot.
  static size_t depth_for(bool datagram_audio) { return datagram_audio ? 3 : 1; }

  AudioReceiver(size_t depth, AudioLossMode mode, std::shared_ptr<AudioDecoder> decoder,
                std::shared_ptr<AudioSink> sink);

  void on_packet(wire::AudioPacket packet);
  // At the orderly end: what is held plays to its end. Answers the counts, the buffer's among them.
  AudioSummary finish();

  const JitterBuffer& jitter() const {
    owner_.check();
    return jitter_;
  }
  const AudioSummary& counted() const {
    owner_.check();
    return counted_;
  }

 private:
  void on_next(const wire::AudioPacket& packet);
  void on_lost(LostPacket lost);
  void play(PcmFrame frame);

  JitterBuffer jitter_;
  AudioGapState gap_;
  std::shared_ptr<AudioDecoder> decoder_;
  std::shared_ptr<AudioSink> sink_;
  AudioSummary counted_;
  ThreadOwner owner_{"AudioReceiver"};
};

// Sound for the host: after every `interval`-th video packet, one packet of the test source at the ladder's rate.
class AudioSender {
 public:
  explicit AudioSender(const AudioSetup& setup);

  // Called for each video packet that reaches decoding, with the rate the link offers.
  std::optional<wire::AudioPacket> on_video_packet(uint32_t available_kbps);

  uint32_t rung_kbps() const {
    owner_.check();
    return ladder_.rungs().empty() ? 0 : rung_at(ladder_.rungs(), ladder_.current()).kbps;
  }

 private:
  AudioLadder ladder_;
  std::shared_ptr<AudioSource> source_;
  std::shared_ptr<AudioEncoder> encoder_;
  uint32_t interval_;
  uint64_t video_packets_ = 0;
  uint64_t clock_ms_ = 0;
  ThreadOwner owner_{"AudioSender"};
};

}  // namespace tavrel::sound
