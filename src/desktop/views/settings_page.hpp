#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/settings/settings.hpp"
#include "common/settings/settings_file.hpp"

// The settings screen's sections and the values a new session starts with: every change is written in the frame it
// is made, and only the keys that changed.
namespace tavrel::views {

inline constexpr std::array<std::string_view, 7> kSections{"Display", "Logins",      "Audio", "Advanced",
                                                           "Files",   "Deployments", "About"};
inline constexpr uint8_t kDeploymentsSection = 5;

// The values a new session starts with, as the page edits them; taken afresh from the settings every frame.
struct WorkingValues {
  uint32_t max_fps = 30;
  uint16_t max_monitors = 1;
  std::optional<std::string> codec;  // absent: automatic
  bool ten_bit = false;
  bool hdr = false;
  bool chroma_444 = false;
  bool play_in_background = false;  // mute_unfocused, inverted
  bool reduce_color = false;
  bool throttle_unfocused = false;
  bool keep_sign_in = true;

  static WorkingValues of(const settings::Settings& settings);
  bool operator==(const WorkingValues&) const = default;
};

// The change that sets exactly the keys whose values differ; nothing when none does.
std::optional<settings::Change> working_change(const WorkingValues& before, const WorkingValues& after);

}  // namespace tavrel::views
