#include "playback/video/decodable_codecs.hpp"

#include "playback/video/mf_decoder.hpp"
#include "stream/prefs/codec_choice.hpp"

namespace tavrel::video {

std::vector<CodecSupport> decodable_codecs(const DecodeSettings& settings) {
  std::vector<CodecSupport> codecs;
  for (VideoCodec codec : {VideoCodec::H264, VideoCodec::Hevc}) {
    // A decoder that does not open only leaves its codec out; why is of no interest here.
    if (MfDecoder::opens(codec, settings)) codecs.push_back({codec, CodecTier::Hardware});
  }
  for (const CodecSupport& software : prefs::software_codecs()) codecs.push_back(software);
  return codecs;
}

}  // namespace tavrel::video
