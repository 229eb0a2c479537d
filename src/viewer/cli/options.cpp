#include "viewer/cli/options.hpp"

#include <algorithm>
#include <format>

#include "common/base/log.hpp"
#include "common/base/text.hpp"

namespace tavrel::cli {
namespace {

constexpr log::Target kLog{"tavrel_client"};

using prefs::Switch;
using Arguments = std::vector<std::string>;

constexpr std::string_view kInsecureTls =
    "--insecure-tls needs a build of tavrel-client that contains the certificate-check bypass, and this build does "
    "not: it always checks the certificates of brokers, relays and hosts.\n\n"
    "A developer who needs the bypass builds a development copy with it compiled in and runs "
    "tavrel-client --insecure-tls connect <broker_addr> <tenant> <credential> <desktop> with that copy. No release "
    "has it, because such a build holds a verifier that accepts every certificate.\n\n"
    "A failure that says a signature is bad usually means that the two machines have different deployment roots. "
    "The fix is to copy the host machine's deployment root file (ca.pem in the tls folder of Tavrel's data folder) "
    "to this one.";

// The value after an option: the next entry, or the empty text when the option is the last.
struct Found {
  size_t at;
  std::string value;
};

std::optional<Found> find_option(const Arguments& arguments, std::string_view option) {
  const auto entry = std::ranges::find(arguments, option);
  if (entry == arguments.end()) return std::nullopt;
  const auto at = static_cast<size_t>(entry - arguments.begin());
  return Found{at, at + 1 < arguments.size() ? arguments[at + 1] : std::string()};
}

void remove_option(Arguments& arguments, const Found& found) {
  const auto from = arguments.begin() + static_cast<ptrdiff_t>(found.at);
  arguments.erase(from, from + std::min<ptrdiff_t>(2, arguments.end() - from));
}

Result<> take_codec(const std::string& value, const OptionTargets& targets) {
  const auto codec = prefs::parse_codec_name(value);
  if (!codec) return fail("--codec {} not recognized (expected h264|hevc|av1|vp8|mjpeg|rle)", value);
  if (auto refused = targets.codecs.set_forced_codec(*codec, targets.candidates(*codec))) {
    return fail(Error(std::move(*refused)));
  }
  kLog.info("codec forced by --codec; advertising only this one", {{"codec", debug_name(*codec)}});
  return {};
}

Result<> take_max_fps(const std::string& value, const OptionTargets& targets) {
  const auto fps = parse_number<uint32_t>(value);
  if (!fps) return fail("--max-fps {} is not a number", value);
  if (auto refused = targets.prefs.set_max_fps_flag(*fps)) return fail(Error(std::move(*refused)));
  kLog.info("frame rate capped by --max-fps", {{"max_fps", *fps}});
  return {};
}

Result<> take_max_monitors(const std::string& value, const OptionTargets& targets) {
  const auto monitors = parse_number<uint16_t>(value);
  if (!monitors) return fail("--max-monitors {} is not a number", value);
  if (auto refused = targets.prefs.set_max_monitors_flag(*monitors)) return fail(Error(std::move(*refused)));
  kLog.info("screens requested by --max-monitors", {{"max_monitors", *monitors}});
  return {};
}

template <Switch which>
Result<> take_switch(const std::string& value, const OptionTargets& targets) {
  constexpr bool mute = which == Switch::MuteUnfocused;
  const auto on = parse_bool(value);
  if (!on) {
    return fail("--{} {} not recognized (expected true|false)", mute ? "mute-unfocused" : "start-fullscreen", value);
  }
  targets.prefs.set_flag(which, *on);
  if (mute) {
    kLog.info("audio: unfocused-mute set by flag", {{"mute_unfocused", *on}});
  } else {
    kLog.info("window: start-fullscreen set by flag", {{"start_fullscreen", *on}});
  }
  return {};
}

Result<> take_present(const std::string& value, const OptionTargets& targets) {
  const auto mode = parse_present_mode(value);
  if (!mode) return fail("--present {} not recognized (expected vsync|immediate)", value);
  targets.prefs.set_flag(*mode);
  const std::string_view name = *mode == prefs::PresentMode::Vsync ? "Vsync" : "Immediate";
  kLog.info("present mode set by --present", {{"mode", name}});
  return {};
}

struct OptionRow {
  std::string_view name;
  Result<> (*take)(const std::string& value, const OptionTargets& targets);
};

// In the order in which they are taken out, each from the list as the ones before left it.
constexpr OptionRow kOptions[] = {
    {"--codec", take_codec},
    {"--insecure-tls", nullptr},
    {"--max-fps", take_max_fps},
    {"--max-monitors", take_max_monitors},
    {"--mute-unfocused", take_switch<Switch::MuteUnfocused>},
    {"--start-fullscreen", take_switch<Switch::StartFullscreen>},
    {"--present", take_present},
};

enum class Reading { Present, MaxFps, MaxMonitors, OnOff, AudioQuality };

struct OverrideRow {
  Reading reading;
  Switch which = Switch::TenBit;  // of an OnOff
};

// In the order in which they are read.
constexpr OverrideRow kOverrides[] = {
    {Reading::Present},
    {Reading::MaxFps},
    {Reading::MaxMonitors},
    {Reading::OnOff, Switch::TenBit},
    {Reading::OnOff, Switch::ThrottleUnfocused},
    {Reading::OnOff, Switch::StartFullscreen},
    {Reading::AudioQuality},
    {Reading::OnOff, Switch::AudioMono},
    {Reading::OnOff, Switch::FullResolution},
    {Reading::OnOff, Switch::ReduceColor},
    {Reading::OnOff, Switch::FpsInTitle},
    {Reading::OnOff, Switch::SwapCtrlMeta},
    {Reading::OnOff, Switch::PenAsMouse},
    {Reading::OnOff, Switch::MuteUnfocused},
};

bool still_unset(const OverrideRow& row, const prefs::ViewerPrefs& prefs) {
  switch (row.reading) {
    case Reading::Present:
      return true;
    case Reading::MaxFps:
      return prefs.max_fps() == 0;
    case Reading::MaxMonitors:
      return prefs.max_monitors() == 0;
    case Reading::OnOff:
      return prefs.get(row.which) == prefs::TriState::Unset;
    case Reading::AudioQuality:
      return prefs.audio_quality() == 0;
  }
  return false;
}

// Sets the preference from a reading that holds a value, or refuses with its text.
template <class Value, class Set>
Result<> apply_reading(const prefs::OverrideReading<Value>& reading, Set set) {
  if (!reading) return {};
  if (!*reading) return fail(Error(reading->error()));
  set(**reading);
  return {};
}

Result<> apply_override(const OverrideRow& row, const prefs::SettingOverrides& overrides, prefs::ViewerPrefs& prefs) {
  switch (row.reading) {
    case Reading::Present:
      return apply_reading(overrides.present, [&](prefs::PresentMode mode) { prefs.set_flag(mode); });
    case Reading::MaxFps:
      return apply_reading(overrides.max_fps, [&](uint32_t fps) { (void)prefs.set_max_fps_flag(fps); });
    case Reading::MaxMonitors:
      return apply_reading(overrides.max_monitors,
                           [&](uint32_t monitors) { (void)prefs.set_max_monitors_flag(monitors); });
    case Reading::OnOff:
      return apply_reading(overrides.switches[static_cast<size_t>(row.which)],
                           [&](bool on) { prefs.set_flag(row.which, on); });
    case Reading::AudioQuality:
      return apply_reading(overrides.audio_quality, [&](uint8_t index) { prefs.set_audio_quality_flag(index); });
  }
  return {};
}

}  // namespace

Result<Arguments> take_options(Arguments arguments, const OptionTargets& targets) {
  for (const OptionRow& option : kOptions) {
    const auto found = find_option(arguments, option.name);
    if (!found) continue;
    if (!option.take) return fail(Error(Paragraphs{}, std::string(kInsecureTls)));
    TRY(option.take(found->value, targets));
    remove_option(arguments, *found);
  }
  return arguments;
}

Result<> apply_env_overrides(prefs::ViewerPrefs& prefs, const prefs::SettingOverrides& overrides) {
  for (const OverrideRow& row : kOverrides) {
    if (still_unset(row, prefs)) TRY(apply_override(row, overrides, prefs));
  }
  return {};
}

}  // namespace tavrel::cli
