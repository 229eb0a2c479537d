#include "stream/prefs/codec_choice.hpp"

#include <array>
#include <expected>
#include <format>
#include <ranges>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "common/env/settings.hpp"

namespace tavrel::prefs {
namespace {

constexpr std::pair<std::string_view, VideoCodec> kNames[] = {
    {"av1", VideoCodec::Av1},     {"hevc", VideoCodec::Hevc},  {"h265", VideoCodec::Hevc}, {"h264", VideoCodec::H264},
    {"mjpeg", VideoCodec::Mjpeg}, {"jpeg", VideoCodec::Mjpeg}, {"rle", VideoCodec::Rle},   {"vp8", VideoCodec::Vp8},
};

constexpr log::Target kLog{"vesk_client::codec_prefs"};

std::string list_text(const std::vector<CodecSupport>& list) {
  const auto entries = list | std::views::transform([](const CodecSupport& entry) {
                         return std::format("CodecSupport {{ codec: {}, tier: {} }}", debug_name(entry.codec),
                                            entry.tier == CodecTier::Hardware ? "Hardware" : "Software");
                       });
  return '[' + join(entries, ", ") + ']';
}

// The codec the person pinned. An override with any value decides, even one that asks for nothing: the remembered
// codec is then not looked at.
std::optional<VideoCodec> pinned_request(const CodecChoice& choice, const CodecOverride& override_codec) {
  if (const auto forced = choice.forced()) return forced;
  if (override_codec.set) {
    if (!override_codec.unrecognised.empty()) {
      kLog.warn(std::format("TAVREL_CLIENT_CODEC={} not recognized; using auto", override_codec.unrecognised));
    }
    return override_codec.codec;
  }
  return choice.remembered();
}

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

std::vector<CodecSupport> software_codecs() {
  return {{VideoCodec::Vp8, CodecTier::Software},
          {VideoCodec::Av1, CodecTier::Software},
          {VideoCodec::Mjpeg, CodecTier::Software}};
}

std::vector<CodecSupport> candidates_for(VideoCodec codec, const CodecProbe& probe) {
  if (codec == VideoCodec::H264 || codec == VideoCodec::Hevc) return probe();
  return software_codecs();
}

CodecOverride CodecOverride::of(const std::optional<std::string>& text) {
  if (!text) return {};
  const std::string_view trimmed = trim(*text);
  if (trimmed.empty() || equals_ignoring_case(trimmed, "auto")) return {.set = true};
  const auto parsed = parse_codec_name(trimmed);
  if (!parsed) return {.set = true, .unrecognised = std::string(trimmed)};
  return {.set = true, .codec = parsed};
}

std::vector<CodecSupport> codec_offer(const CodecChoice& choice, const CodecOverride& override_codec,
                                      const CodecProbe& probe) {
  const auto request = pinned_request(choice, override_codec);
  if (!request) return probe();
  if (*request == VideoCodec::Rle) return {{VideoCodec::Rle, CodecTier::Software}};
  std::vector<CodecSupport> candidates = candidates_for(*request, probe);
  for (const CodecSupport& entry : candidates) {
    if (entry.codec == *request) return {entry};
  }
  const std::string gap(26, ' ');
  kLog.warn(
      std::format("TAVREL_CLIENT_CODEC requested {}, but this client cannot actually{}decode it ({} available) "
                  "-- ignoring the override rather than{}advertising a codec every session with it would then "
                  "fail to play",
                  debug_name(*request), gap, list_text(candidates), gap));
  return candidates;
}

std::string_view codec_display_name(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::Av1:
      return "AV1";
    case VideoCodec::Hevc:
      return "HEVC (H.265)";
    case VideoCodec::H264:
      return "H.264";
    case VideoCodec::Mjpeg:
      return "MJPEG";
    case VideoCodec::Rle:
      return "RLE (test)";
    case VideoCodec::Vp8:
      return "VP8";
    default:
      return debug_name(codec);
  }
}

}  // namespace tavrel::prefs
