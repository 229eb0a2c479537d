#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/video_codec.hpp"

// Which video codecs this viewer offers a host, as far as a person pins one: by option, or remembered for the
// destination. What this computer can decode is asked of the decoders and handed in.
namespace tavrel::prefs {

using tavrel::CodecSupport;
using tavrel::CodecTier;
using tavrel::VideoCodec;

// "av1", "hevc" or "h265", "h264", "mjpeg" or "jpeg", "rle", "vp8"; white space around and letter case ignored.
std::optional<VideoCodec> parse_codec_name(std::string_view text);

// The entry that lets a request for `codec` be offered, or why it cannot be: RLE always passes, as software.
std::expected<CodecSupport, std::string> check_decodable(VideoCodec codec, const std::vector<CodecSupport>& candidates);

// The two pinned codecs. Each is written before the thread that reads it runs (start-up for the forced one, the
// session task itself for the remembered one), so plain atomics suffice.
class CodecChoice {
 public:
  // The option's codec, once it has passed the check against what this computer decodes.
  std::optional<std::string> set_forced_codec(VideoCodec codec, const std::vector<CodecSupport>& candidates);
  // The destination's remembered codec; none clears it.
  std::optional<std::string> set_codec_preference(std::optional<VideoCodec> codec,
                                                  const std::vector<CodecSupport>& candidates);

  std::optional<VideoCodec> forced() const { return decode(forced_); }
  std::optional<VideoCodec> remembered() const { return decode(remembered_); }

 private:
  static std::optional<VideoCodec> decode(const std::atomic<uint8_t>& stored);

  std::atomic<uint8_t> forced_{0};  // the codec's index plus one; 0 is none
  std::atomic<uint8_t> remembered_{0};
};

// VP8, AV1 and MJPEG, as software: built into the viewer, so always there.
std::vector<CodecSupport> software_codecs();

// What this computer decodes now, best first; asking may open decoders.
using CodecProbe = std::function<std::vector<CodecSupport>()>;

// Where a request for `codec` is looked up: the probe's list for the codecs that Media Foundation decodes, the
// software list for the rest.
std::vector<CodecSupport> candidates_for(VideoCodec codec, const CodecProbe& probe);

// TAVREL_CLIENT_CODEC as the program's start-up read it. Set to any value, it decides over the remembered codec, even
// where it asks for none ("auto", blank, or a name that is no codec's).
struct CodecOverride {
  bool set = false;
  std::optional<VideoCodec> codec;
  std::string unrecognised;  // the trimmed name that is no codec's, warned about where an offer is made

  static CodecOverride of(const std::optional<std::string>& text);
};

// The codecs to offer a host, never empty: a pinned codec (forced, else the override's, else remembered) alone when
// this computer decodes it, else what it decodes.
std::vector<CodecSupport> codec_offer(const CodecChoice& choice, const CodecOverride& override_codec,
                                      const CodecProbe& probe);

// "AV1", "HEVC (H.265)", "H.264", "MJPEG", "RLE (test)", "Qoi", "VP8".
std::string_view codec_display_name(VideoCodec codec);

}  // namespace tavrel::prefs
