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
    settings.refused_ppm = value;
    return settings;
  }
  settings.pinned_ppm = value;
  return settings;
}

void log_drift_settings(const DriftSettings& settings) {
  if (settings.refused_ppm) {
    kLog.warn("TAVREL_CLIENT_AUDIO_RATE_PPM is beyond the clamp; ignoring", {{"ppm", *settings.refused_ppm}});
  }
  if (settings.pinned_ppm) {
    kLog.info("audio: playback rate PINNED -- the drift controller is off", {{"ppm", *settings.pinned_ppm}});
  }
}

}  // namespace tavrel::audio
