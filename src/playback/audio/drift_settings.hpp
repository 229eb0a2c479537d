#pragma once

#include <optional>
#include <string>
#include <string_view>

// How the playback queue keeps up with a host whose clock runs apart from the device's: by playing slightly
// faster or slower (the default), at a rate pinned for diagnosis, or by trimming samples.
namespace tavrel::audio {

struct DriftSettings {
  bool resample = true;               // the drift controller steers the ratio; off: excess is trimmed instead
  std::optional<double> pinned_ppm;   // the ratio stays at 1 + ppm / 1e6 and the controller is off
  std::optional<double> refused_ppm;  // a ppm beyond +-5000, which pins nothing

  bool operator==(const DriftSettings&) const = default;
};

// From the two settings' texts, each absent when unset, as the program's start-up reads them. A ppm beyond +-5000
// is refused; one that is no number is ignored silently.
DriftSettings parse_drift_settings(std::optional<std::string_view> resample, std::optional<std::string_view> ppm);

// What the ppm came to, a pinned rate or a refused one, logged where each device opens, beside it.
void log_drift_settings(const DriftSettings& settings);

}  // namespace tavrel::audio
