#include "stream/prefs/codec_choice.hpp"

#include <array>
#include <expected>
#include <format>
#include <ranges>

#include "common/base/text.hpp"

namespace tavrel::prefs {
namespace {

constexpr std::pair<std::string_view, VideoCodec> kNames[] = {
    {"av1", VideoCodec::Av1},     {"hevc", VideoCodec::Hevc},  {"h265", VideoCodec::Hevc}, {"h264", VideoCodec::H264},
    {"mjpeg", VideoCodec::Mjpeg}, {"jpeg", VideoCodec::Mjpeg}, {"rle", VideoCodec::Rle},   {"vp8", VideoCodec::Vp8},
};

uint8_t encode(VideoCodec codec) { return static_cast<uint8_t>(static_cast<uint8_t>(codec) + 1); }

}  // namespace

std::optional<VideoCodec> parse_codec_name(std::string_view text) {
  const std::string word = ascii_lower(trim(text));
  for (const auto& [name, codec] : kNames) {
    if (word == name) return codec;
  }
  return std::nullopt;
}

std::expected<CodecSupport, std::string> check_decodable(VideoCodec codec,
                                                         const std::vector<CodecSupport>& candidates) {
  if (codec == VideoCodec::Rle) return CodecSupport{VideoCodec::Rle, CodecTier::Software};
  for (const CodecSupport& entry : candidates) {
    if (entry.codec == codec) return entry;
  }
  const auto names =
      candidates | std::views::transform([](const CodecSupport& entry) { return debug_name(entry.codec); });
  const std::string gap(14, ' ');
  return std::unexpected(std::format(
      "this client cannot decode {} (it can decode [{}]) -- forcing it would{}advertise a capability this client does "
      "not have, and the host would then encode{}frames nothing here can display",
      debug_name(codec), join(names, ", "), gap, gap));
}

std::optional<std::string> CodecChoice::set_forced_codec(VideoCodec codec,
                                                         const std::vector<CodecSupport>& candidates) {
  const auto passed = check_decodable(codec, candidates);
  if (!passed) return passed.error();
  forced_ = encode(codec);
  return std::nullopt;
}

std::optional<std::string> CodecChoice::set_codec_preference(std::optional<VideoCodec> codec,
                                                             const std::vector<CodecSupport>& candidates) {
  if (!codec) {
    remembered_ = 0;
    return std::nullopt;
  }
  const auto passed = check_decodable(*codec, candidates);
  if (!passed) return passed.error();
  remembered_ = encode(*codec);
  return std::nullopt;
}

std::optional<VideoCodec> CodecChoice::decode(const std::atomic<uint8_t>& stored) {
  const uint8_t value = stored;
  // Qoi is never a name's codec, so its byte counts as none, like anything past Vp8.
  if (value == 0 || value == encode(VideoCodec::Qoi) || value > encode(VideoCodec::Vp8)) return std::nullopt;
  return static_cast<VideoCodec>(value - 1);
}

CodecChoice& codec_choice() {
  static CodecChoice instance;
  return instance;
}

}  // namespace tavrel::prefs
