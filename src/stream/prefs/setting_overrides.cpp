#include "stream/prefs/setting_overrides.hpp"

#include <format>

#include "common/base/text.hpp"

namespace tavrel::prefs {
namespace {

using Text = env::Settings::Text;

// The present mode and the two numbers name the trimmed value when they refuse it, the words the value as read.
template <class Value, class Read>
OverrideReading<Value> reading(const Text& value, Read read) {
  if (!value || trim(*value).empty()) return std::nullopt;
  return read(*value, trim(*value));
}

OverrideReading<uint32_t> count(std::string_view name, const Text& value, uint32_t most,
                                std::string (*range_text)(uint32_t)) {
  return reading<uint32_t>(value,
                           [&](std::string_view, std::string_view trimmed) -> std::expected<uint32_t, std::string> {
                             const auto number = parse_number<uint32_t>(trimmed);
                             if (!number) return std::unexpected(std::format("{}={} is not a number", name, trimmed));
                             if (*number < 1 || *number > most) return std::unexpected(range_text(*number));
                             return *number;
                           });
}

OverrideReading<bool> switch_reading(std::string_view name, const Text& value) {
  return reading<bool>(value,
                       [&](std::string_view as_read, std::string_view trimmed) -> std::expected<bool, std::string> {
                         const auto on = parse_bool(trimmed);
                         if (!on) return std::unexpected(std::format("{}={} (expected true|false)", name, as_read));
                         return *on;
                       });
}

}  // namespace

std::optional<PresentMode> parse_present_mode(std::string_view text) {
  const std::string word = ascii_lower(trim(text));
  if (word == "vsync" || word == "auto") return PresentMode::Vsync;
  if (word == "immediate" || word == "lowlatency" || word == "low-latency") return PresentMode::Immediate;
  return std::nullopt;
}

SettingOverrides SettingOverrides::of(const env::Settings& settings) {
  SettingOverrides overrides;
  overrides.present = reading<PresentMode>(
      settings.client_present,
      [](std::string_view, std::string_view trimmed) -> std::expected<PresentMode, std::string> {
        const auto mode = parse_present_mode(trimmed);
        if (!mode) return std::unexpected(std::format("TAVREL_CLIENT_PRESENT={} (expected vsync|immediate)", trimmed));
        return *mode;
      });
  if (!settings.client_max_fps || !equals_ignoring_case(trim(*settings.client_max_fps), "auto")) {
    overrides.max_fps = count("TAVREL_CLIENT_MAX_FPS", settings.client_max_fps, kMaxFps, fps_range_text);
  }
  overrides.max_monitors =
      count("TAVREL_CLIENT_MAX_MONITORS", settings.client_max_monitors, kMaxMonitors, monitors_range_text);
  overrides.audio_quality =
      reading<uint8_t>(settings.client_audio_quality,
                       [](std::string_view as_read, std::string_view trimmed) -> std::expected<uint8_t, std::string> {
                         const auto quality = audio_quality_from_name(trimmed);
                         if (!quality) {
                           return std::unexpected(
                               std::format("TAVREL_CLIENT_AUDIO_QUALITY={} (expected low|standard|high|max)", as_read));
                         }
                         return *quality;
                       });
  const auto set = [&](Switch which, std::string_view name, const Text& value) {
    overrides.switches[static_cast<size_t>(which)] = switch_reading(name, value);
  };
  set(Switch::TenBit, "TAVREL_CLIENT_10BIT", settings.client_10bit);
  set(Switch::ThrottleUnfocused, "TAVREL_CLIENT_THROTTLE_UNFOCUSED", settings.client_throttle_unfocused);
  set(Switch::StartFullscreen, "TAVREL_CLIENT_START_FULLSCREEN", settings.client_start_fullscreen);
  set(Switch::AudioMono, "TAVREL_CLIENT_AUDIO_MONO", settings.client_audio_mono);
  set(Switch::FullResolution, "TAVREL_CLIENT_FULL_RESOLUTION", settings.client_full_resolution);
  set(Switch::ReduceColor, "TAVREL_CLIENT_REDUCE_COLOR", settings.client_reduce_color);
  set(Switch::FpsInTitle, "TAVREL_CLIENT_FPS_IN_TITLE", settings.client_fps_in_title);
  set(Switch::SwapCtrlMeta, "TAVREL_CLIENT_SWAP_CTRL_META", settings.client_swap_ctrl_meta);
  set(Switch::PenAsMouse, "TAVREL_CLIENT_PEN_AS_MOUSE", settings.client_pen_as_mouse);
  set(Switch::MuteUnfocused, "TAVREL_CLIENT_MUTE_UNFOCUSED", settings.client_mute_unfocused);
  return overrides;
}

}  // namespace tavrel::prefs
