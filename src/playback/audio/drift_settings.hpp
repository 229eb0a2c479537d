#pragma once

#include <optional>
#include <string>
#include <string_view>

// How the playback queue keeps up with a host whose clock runs apart from the device's: by playing slightly
// faster or slower (the default), at a rate pinned for diagnosis, or by trimming samples.
namespace tavrel::audio {

struct DriftSettings {
  bool resample = true;              // the drift controller steers the ratio; off: excess is trimmed instead
  std::optional<double> pinned_ppm;  // the ratio stays at 1 + ppm / 1e6 and the controller is off

  bool operator==(const DriftSettings&) const = default;
};

// From the two settings' texts, each absent when unset. A ppm beyond +-5000 is warned about and ignored; one that
// is no number is ignored silently.
DriftSettings parse_drift_settings(std::optional<std::string_view> resample, std::optional<std::string_view> ppm);

// TAVREL_CLIENT_AUDIO_RESAMPLE and TAVREL_CLIENT_AUDIO_RATE_PPM as the program's start-up read them, judged where a
// device opens, so that what the ppm comes to is logged beside the device.
struct DriftTexts {
  std::optional<std::string> resample;
  std::optional<std::string> ppm;
};

}  // namespace tavrel::audio
