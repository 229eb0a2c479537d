#include "playback/audio/drift_settings.hpp"

#include <cmath>

#include "common/base/log.hpp"
#include "common/base/text.hpp"

namespace tavrel::audio {

namespace {

constexpr log::Target kLog{"vesk_client::audio_out"};
constexpr double kMaxPpm = 5000;

}  // namespace

DriftSettings parse_drift_settings(std::optional<std::string_view> resample, std::optional<std::string_view> ppm) {
  DriftSettings settings;
  // Only a clear "off" turns the controller off; an unknown word leaves it on.
  if (resample && parse_bool(*resample) == false) settings.resample = false;
  if (!ppm) return settings;
  const auto value = parse_number<double>(trim(*ppm));
  if (!value) return settings;
  if (std::isnan(*value) || std::abs(*value) > kMaxPpm) {
    kLog.warn("TAVREL_CLIENT_AUDIO_RATE_PPM is beyond the clamp; ignoring", {{"ppm", *value}});
    return settings;
  }
  kLog.info("audio: playback rate PINNED -- the drift controller is off", {{"ppm", *value}});
  settings.pinned_ppm = value;
  return settings;
}

}  // namespace tavrel::audio
