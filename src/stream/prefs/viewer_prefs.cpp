#include "stream/prefs/viewer_prefs.hpp"

#include <algorithm>
#include <format>
#include <map>

#include "common/base/enum_table.hpp"
#include "common/base/log.hpp"
#include "common/base/shared.hpp"
#include "common/base/text.hpp"

namespace tavrel::prefs {
namespace {

constexpr log::Target kLog{"vesk_client::viewer_prefs"};

struct SwitchRow {
  Switch which;
  std::string_view key;     // in the settings file
  std::string_view choice;  // "the ... choice applies now but could not be saved"
  bool unset_means_on;
};

// In the order in which a session start applies them.
constexpr SwitchRow kSwitches[] = {
    {Switch::Chroma444, "chroma_444", "the 4:4:4 choice", false},
    {Switch::Hdr, "hdr", "the HDR choice", false},
    {Switch::TenBit, "ten_bit", "the 10-bit choice", false},
    {Switch::ThrottleUnfocused, "throttle_unfocused", "the throttle choice", false},
    {Switch::StartFullscreen, "start_fullscreen", "the start-fullscreen choice", false},
    {Switch::AudioMono, "audio_mono", "the mono choice", false},
    {Switch::FullResolution, "full_resolution", "the full-resolution choice", true},
    {Switch::ReduceColor, "reduce_color", "the colour choice", false},
    {Switch::SwapCtrlMeta, "swap_ctrl_meta", "the Ctrl and Command choice", false},
    {Switch::ShareUsb, "share_usb", "the share-USB choice", true},
    {Switch::PenAsMouse, "pen_as_mouse", "the pen-as-mouse choice", false},
    {Switch::FpsInTitle, "fps_in_title", "the title frame-rate choice", false},
    {Switch::MuteUnfocused, "mute_unfocused", "the unfocused-audio choice", true},
};

const SwitchRow& row(Switch which) { return *std::ranges::find(kSwitches, which, &SwitchRow::which); }

constexpr CheckedTable<kAudioQualityCount> kQualityNames({"low", "standard", "high", "max"});

std::string warning_text(std::string_view choice) {
  return std::format("{} applies now but could not be saved", choice);
}

}  // namespace

std::optional<uint8_t> audio_quality_from_name(std::string_view text) {
  const std::string_view word = trim(text);
  for (size_t index = 0; index < kAudioQualityCount; ++index) {
    if (equals_ignoring_case(word, kQualityNames.at(index))) return static_cast<uint8_t>(index);
  }
  return std::nullopt;
}

std::string_view audio_quality_name(uint8_t index) {
  return kQualityNames.at(std::min<size_t>(index, kAudioQualityCount - 1));
}

std::string fps_range_text(uint32_t fps) {
  return std::format("--max-fps {} is out of range ({}..={})", fps, 1, kMaxFps);
}

std::string monitors_range_text(uint32_t monitors) {
  return std::format("--max-monitors {} is out of range (1..={})", monitors, kMaxMonitors);
}

MarkSettings MarkSettings::of(const env::Settings& settings) {
  return {.hdr_set = settings.hdr.has_value(),
          .chroma_444_set = settings.client_444.has_value(),
          .chroma_444_on = settings.client_444.and_then(parse_bool).value_or(false)};
}

std::optional<std::string> ViewerPrefs::set_max_fps_flag(uint32_t fps) {
  if (fps < 1 || fps > kMaxFps) return fps_range_text(fps);
  max_fps_ = fps;
  return std::nullopt;
}

std::optional<std::string> ViewerPrefs::set_max_monitors_flag(uint32_t monitors) {
  if (monitors < 1 || monitors > kMaxMonitors) return monitors_range_text(monitors);
  max_monitors_ = monitors;
  return std::nullopt;
}

void ViewerPrefs::set_flag(Switch which, bool on) { switches_[index(which)] = static_cast<uint32_t>(tri_state(on)); }

void ViewerPrefs::note_fps_flag() { fix(fps_marker_, max_fps_ != 0); }

bool ViewerPrefs::fix(Marker& marker, bool holds) {
  uint8_t unfixed = 0;
  marker.compare_exchange_strong(unfixed, holds ? 2 : 1);
  return marker == 2;
}

bool ViewerPrefs::switch_marked(Switch which) {
  bool holds = get(which) != TriState::Unset;
  // Any value of these variables pins the choice, even an empty one or "off".
  if (which == Switch::Hdr) holds = holds || marks_.hdr_set;
  if (which == Switch::Chroma444) holds = holds || marks_.chroma_444_set;
  return fix(switch_markers_[index(which)], holds);
}

bool ViewerPrefs::record_destination(std::string_view destination) {
  const auto held = destination_.lock();
  if (held->has_value()) return false;
  *held = std::string(destination);
  return true;
}

void ViewerPrefs::apply_saved(std::string_view destination, PrefsStore& store, CodecChoice& codecs,
                              const CodecCandidates& candidates, UnixMs now) {
  const bool recorded = record_destination(destination);
  const SavedPrefs saved = store.saved_for(destination);

  if (!fix(fps_marker_, max_fps_ != 0) && saved.max_fps) {
    if (*saved.max_fps >= 1 && *saved.max_fps <= kMaxFps) {
      max_fps_ = *saved.max_fps;
    } else {
      kLog.warn("ignoring an out-of-range saved frame-rate cap", {{"error", fps_range_text(*saved.max_fps)}});
    }
  }
  if (!switch_marked(Switch::MuteUnfocused) && saved.switches[index(Switch::MuteUnfocused)]) {
    set_flag(Switch::MuteUnfocused, *saved.switches[index(Switch::MuteUnfocused)]);
  }
  if (!fix(monitors_marker_, max_monitors_ != 0) && saved.max_monitors) {
    if (*saved.max_monitors >= 1 && *saved.max_monitors <= kMaxMonitors) {
      max_monitors_ = *saved.max_monitors;
    } else {
      kLog.warn("ignoring an out-of-range saved screen count", {{"error", monitors_range_text(*saved.max_monitors)}});
    }
  }
  apply_saved_codec(destination, saved, codecs, candidates);
  log_screen_count(destination, saved);

  for (const SwitchRow& each : kSwitches) {
    if (each.which == Switch::MuteUnfocused) continue;  // applied above
    if (each.which == Switch::AudioMono && !fix(audio_quality_marker_, audio_quality_ != 0)) {
      // The audio quality comes between start full screen and mono; a name it does not know is passed over.
      if (const auto quality = saved.audio_quality.and_then(audio_quality_from_name)) set_audio_quality_flag(*quality);
    }
    // Sharing USB devices has no option and no variable, so the saved choice always applies.
    const bool pinned = each.which != Switch::ShareUsb && switch_marked(each.which);
    if (!pinned && saved.switches[index(each.which)]) set_flag(each.which, *saved.switches[index(each.which)]);
  }

  if (recorded) {
    if (auto stamped = store.touch(destination, now); !stamped) {
      kLog.debug("could not record this destination's last use", {{"error", stamped.error().chain()}});
    }
  }
}

void ViewerPrefs::apply_saved_codec(std::string_view destination, const SavedPrefs& saved, CodecChoice& codecs,
                                    const CodecCandidates& candidates) {
  const std::string name(trim(saved.codec.value_or("")));
  if (name.empty() || name == "auto") {
    codecs.set_codec_preference(std::nullopt, {});
    return;
  }
  const auto codec = parse_codec_name(name);
  if (!codec) {
    kLog.warn("the remembered codec name is not recognized; negotiating instead",
              {{"host", destination}, {"codec", name}});
    return;
  }
  if (const auto refused = codecs.set_codec_preference(codec, candidates(*codec))) {
    kLog.warn("the remembered codec is not one this client can decode; negotiating instead",
              {{"host", destination}, {"codec", name}, {"error", *refused}});
    return;
  }
  kLog.info("client: codec pinned for this machine", {{"host", destination}, {"codec", name}});
}

void ViewerPrefs::log_screen_count(std::string_view destination, const SavedPrefs& saved) {
  std::string_view source = "the built-in default";
  if (monitors_marker_ == 2) {
    source = "a flag or the environment";
  } else if (saved.max_monitors_origin == SavedPrefs::Origin::Destination) {
    source = "remembered for this machine";
  } else if (saved.max_monitors_origin == SavedPrefs::Origin::Person) {
    source = "this installation's setting";
  }
  const uint32_t screens = effective_max_monitors();
  kLog.info("client: how many of the host's screens to ask for",
            {{"host", destination}, {"screens", screens}, {"source", source}});
}

void ViewerPrefs::save(const SavedPref& pref, std::string_view warning, PrefsStore& store, UnixMs now) {
  if (auto saved = store.save(destination(), pref, now); !saved) {
    kLog.warn(warning, {{"error", saved.error().chain()}});
  }
}

void ViewerPrefs::set(Switch which, bool on, PrefsStore& store, UnixMs now) {
  set_flag(which, on);
  save({row(which).key, on}, warning_text(row(which).choice), store, now);
}

void ViewerPrefs::set_audio_quality(uint8_t index, PrefsStore& store, UnixMs now) {
  index = std::min<uint8_t>(index, 3);
  set_audio_quality_flag(index);
  save({"audio_quality", std::string(audio_quality_name(index))},
       "the audio quality applies now but could not be saved", store, now);
}

std::optional<std::string> ViewerPrefs::set_max_fps(uint32_t fps, PrefsStore& store, UnixMs now) {
  if (auto refused = set_max_fps_flag(fps)) return refused;
  save({"max_fps", fps}, warning_text("the frame-rate choice"), store, now);
  return std::nullopt;
}

std::optional<std::string> ViewerPrefs::set_max_monitors(uint32_t monitors, PrefsStore& store, UnixMs now) {
  if (auto refused = set_max_monitors_flag(monitors)) return refused;
  save({"max_monitors", monitors}, warning_text("the screen-count choice"), store, now);
  return std::nullopt;
}

uint32_t ViewerPrefs::effective_max_fps() const { return max_fps_ ? max_fps_.load() : kUnsetFps; }

uint32_t ViewerPrefs::effective_max_monitors() const {
  return max_monitors_ ? std::min(max_monitors_.load(), kMaxMonitors) : 1;
}

bool ViewerPrefs::is_on(Switch which) const {
  const TriState state = get(which);
  return state == TriState::Unset ? row(which).unset_means_on : state == TriState::On;
}

bool ViewerPrefs::chroma_444_wanted() const {
  switch (get(Switch::Chroma444)) {
    case TriState::On:
      return true;
    case TriState::Off:
      return false;
    case TriState::Unset:
      break;
  }
  return marks_.chroma_444_on;
}

}  // namespace tavrel::prefs
