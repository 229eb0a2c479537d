#include "playback/video/mf_decoder.hpp"
#include "playback/video/mf_output_types.hpp"

namespace tavrel::video {

// No Media Foundation here: the listing fails as the opening does.
Result<OutputTypeListing> list_output_types(VideoCodec codec, bool, const DecodeSettings& settings) {
  auto opened = MfDecoder::open(codec, settings);
  if (!opened) return fail(opened.error());
  return fail("no Media Foundation decoder for {} on this platform", debug_name(codec));
}

}  // namespace tavrel::video
