#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "common/env/settings.hpp"
#include "stream/prefs/viewer_prefs.hpp"

namespace tavrel::prefs {

// One override as read: none when unset or blank, else its value or the text that refuses it. A refusal only counts
// where an option has not set the preference already, so it is kept for then.
template <class Value>
using OverrideReading = std::optional<std::expected<Value, std::string>>;

// What the TAVREL_CLIENT_ settings say over the person's choices, as the program's start-up read them.
struct SettingOverrides {
  OverrideReading<PresentMode> present;
  OverrideReading<uint32_t> max_fps;  // 1 to 240; "auto" leaves it unset
  OverrideReading<uint32_t> max_monitors;
  OverrideReading<uint8_t> audio_quality;                    // the index
  std::array<OverrideReading<bool>, kSwitchCount> switches;  // the switches that a setting can override

  static SettingOverrides of(const env::Settings& settings);
};

std::optional<PresentMode> parse_present_mode(std::string_view text);

}  // namespace tavrel::prefs
