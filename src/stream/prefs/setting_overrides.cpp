#include "stream/prefs/setting_overrides.hpp"

#include <format>

#include "common/base/text.hpp"
#include "common/env/setting_rows.hpp"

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
    overrides.max_fps =
        count(env::setting_row("TAVREL_CLIENT_MAX_FPS").name, settings.client_max_fps, kMaxFps, fps_range_text);
  }
  overrides.max_monitors = count(env::setting_row("TAVREL_CLIENT_MAX_MONITORS").name, settings.client_max_monitors,
                                 kMaxMonitors, monitors_range_text);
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
  set(Switch::TenBit, env::setting_row("TAVREL_CLIENT_10BIT").name, settings.client_10bit);
  set(Switch::ThrottleUnfocused, env::setting_row("TAVREL_CLIENT_THROTTLE_UNFOCUSED").name,
      settings.client_throttle_unfocused);
  set(Switch::StartFullscreen, env::setting_row("TAVREL_CLIENT_START_FULLSCREEN").name,
      settings.client_start_fullscreen);
  set(Switch::AudioMono, env::setting_row("TAVREL_CLIENT_AUDIO_MONO").name, settings.client_audio_mono);
  set(Switch::FullResolution, env::setting_row("TAVREL_CLIENT_FULL_RESOLUTION").name, settings.client_full_resolution);
  set(Switch::ReduceColor, env::setting_row("TAVREL_CLIENT_REDUCE_COLOR").name, settings.client_reduce_color);
  set(Switch::FpsInTitle, env::setting_row("TAVREL_CLIENT_FPS_IN_TITLE").name, settings.client_fps_in_title);
  set(Switch::SwapCtrlMeta, env::setting_row("TAVREL_CLIENT_SWAP_CTRL_META").name, settings.client_swap_ctrl_meta);
  set(Switch::PenAsMouse, env::setting_row("TAVREL_CLIENT_PEN_AS_MOUSE").name, settings.client_pen_as_mouse);
  set(Switch::MuteUnfocused, env::setting_row("TAVREL_CLIENT_MUTE_UNFOCUSED").name, settings.client_mute_unfocused);
  return overrides;
}

}  // namespace tavrel::prefs
