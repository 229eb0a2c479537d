#pragma once

#include <memory>
#include <optional>

#include "common/base/thread_owner.hpp"
#include "playback/video/annex_b.hpp"
#include "playback/video/decode_settings.hpp"
#include "playback/video/decoded_frame.hpp"
#include "playback/video/full_chroma_decoder.hpp"
#include "playback/video/hdr10_metadata.hpp"
#include "playback/video/mf_decoder.hpp"
#include "playback/video/software_decoders.hpp"
#include "playback/video/zero_copy.hpp"
#include "stream/wire/encoded_packet.hpp"

// The decoding of one host monitor's stream: it picks the decoder for each packet's codec (for HEVC, by the
// chroma format the stream's SPS announces), creates each the first time it is needed, and remembers for the rest
// of the stream that one could not be created. Lives on the decode thread and is never shared.
namespace tavrel::video {

class StreamDecoder {
 public:
  StreamDecoder() = default;
  // `refusal` is the presenter's, that turns the decoders to reading back; none where no presenter shows the
  // pictures.
  StreamDecoder(DecodeSettings settings, std::shared_ptr<const ZeroCopyRefusal> refusal)
      : settings_(std::move(settings)), refusal_(std::move(refusal)) {}
  // Pictures decoded in memory are written into the memory of `buffers`.
  StreamDecoder(std::shared_ptr<FrameBuffers> buffers, DecodeSettings settings,
                std::shared_ptr<const ZeroCopyRefusal> refusal)
      : settings_(std::move(settings)),
        refusal_(std::move(refusal)),
        buffers_(buffers),
        software_(std::move(buffers)) {}

  DecodeResult decode(const wire::EncodedPacket& packet);

  // The stream's colour description as its packets last announced it; none before the first.
  const std::optional<StreamColour>& colour() const {
    owner_.check();
    return colour_;
  }
  // The HDR10 metadata that the stream's HEVC or AV1 packets last carried; none before the first, and none again
  // once the stream restates its parameters without it.
  const std::optional<Hdr10Metadata>& hdr10() const {
    owner_.check();
    return hdr10_;
  }

 private:
  void track_colour(const wire::EncodedPacket& packet);
  // `restated`: the packet is a point where the stream states its metadata if it has any.
  void track_hdr10(const wire::EncodedPacket& packet, bool restated);
  DecodeResult decode_h264(const wire::EncodedPacket& packet);
  DecodeResult decode_hevc(const wire::EncodedPacket& packet);
  DecodeResult decode_hevc_444(const wire::EncodedPacket& packet);
  // Opens h264_ or hevc_ on first use; false when it could not be, which latches.
  bool ensure_media_foundation(VideoCodec codec, std::optional<MfDecoder>& slot, bool& failed);

  DecodeSettings settings_;
  std::shared_ptr<const ZeroCopyRefusal> refusal_;
  std::shared_ptr<FrameBuffers> buffers_;  // none where the pictures go nowhere they come back from
  std::optional<MfDecoder> h264_;
  std::optional<MfDecoder> hevc_;
  std::unique_ptr<FullChromaDecoder> hevc_444_;
  SoftwareDecoders software_;
  std::optional<StreamColour> colour_;
  std::optional<Hdr10Metadata> hdr10_;
  bool h264_failed_ = false;
  bool hevc_failed_ = false;
  bool hevc_444_failed_ = false;
  annexb::HevcChroma hevc_chroma_ = annexb::HevcChroma::Unknown;
  ThreadOwner owner_{"StreamDecoder"};
};

}  // namespace tavrel::video
