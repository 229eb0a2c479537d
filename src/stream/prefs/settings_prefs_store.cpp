#include "stream/prefs/settings_prefs_store.hpp"

#include <algorithm>

#include "common/base/overloaded.hpp"
#include "common/base/panic.hpp"
#include "common/settings/destination_preferences.hpp"
#include "common/settings/settings_file.hpp"

namespace tavrel::prefs {
namespace {

namespace pref = settings::pref;

struct SwitchKey {
  Switch which;
  std::string_view key;
  settings::Preference<bool> preference;
};

constexpr SwitchKey kSwitchKeys[] = {
    {Switch::TenBit, "ten_bit", pref::ten_bit},
    {Switch::Hdr, "hdr", pref::hdr},
    {Switch::Chroma444, "chroma_444", pref::chroma_444},
    {Switch::ReduceColor, "reduce_color", pref::reduce_color},
    {Switch::FpsInTitle, "fps_in_title", pref::fps_in_title},
    {Switch::SwapCtrlMeta, "swap_ctrl_meta", pref::swap_ctrl_meta},
    {Switch::ThrottleUnfocused, "throttle_unfocused", pref::throttle_unfocused},
    {Switch::FullResolution, "full_resolution", pref::full_resolution},
    {Switch::AudioMono, "audio_mono", pref::audio_mono},
    {Switch::StartFullscreen, "start_fullscreen", pref::start_fullscreen},
    {Switch::MuteUnfocused, "mute_unfocused", pref::mute_unfocused},
    {Switch::PenAsMouse, "pen_as_mouse", pref::pen_as_mouse},
    {Switch::ShareUsb, "share_usb", pref::share_usb},
};

SavedPrefs::Origin max_monitors_origin(const settings::Settings& saved, std::string_view destination) {
  const auto entry = saved.destinations.find(std::string(destination));
  if (entry != saved.destinations.end() && entry->second.max_monitors) return SavedPrefs::Origin::Destination;
  return saved.max_monitors ? SavedPrefs::Origin::Person : SavedPrefs::Origin::None;
}

// The change that stores one preference; none for a key that no preference has, which is our own mistake.
settings::Change change_for(std::optional<std::string> destination, SavedPref pref, UnixMs now_unix_ms) {
  return [destination = std::move(destination), pref = std::move(pref), now_unix_ms](settings::Settings& saved) {
    const std::optional<std::string_view> key =
        destination ? std::optional<std::string_view>(*destination) : std::nullopt;
    std::visit(Overloaded{
                   [&](bool on) {
                     const auto row = std::ranges::find(kSwitchKeys, pref.key, &SwitchKey::key);
                     ensure(row != std::end(kSwitchKeys), "every switch has a saved key");
                     settings::set_destination_pref(saved, row->preference, key, on, now_unix_ms);
                   },
                   [&](uint32_t number) {
                     if (pref.key == "max_fps") {
                       settings::set_destination_pref(saved, pref::max_fps, key, number, now_unix_ms);
                     } else {
                       ensure(pref.key == "max_monitors", "a saved number is the frame rate or the screen count");
                       settings::set_destination_pref(saved, pref::max_monitors, key, static_cast<uint16_t>(number),
                                                      now_unix_ms);
                     }
                   },
                   [&](const std::string& name) {
                     const auto index = audio_quality_from_name(name);
                     ensure(pref.key == "audio_quality" && index.has_value(), "a saved name is an audio quality");
                     settings::set_destination_pref(saved, pref::audio_quality, key,
                                                    static_cast<settings::AudioQuality>(*index + 1), now_unix_ms);
                   },
               },
               pref.value);
  };
}

}  // namespace

SavedPrefs SettingsPrefsStore::saved_for(std::string_view destination) {
  const settings::Settings saved = settings::load();
  SavedPrefs prefs;
  prefs.max_fps = settings::preference_for(saved, pref::max_fps, destination);
  prefs.max_monitors = settings::preference_for(saved, pref::max_monitors, destination);
  prefs.max_monitors_origin = max_monitors_origin(saved, destination);
  prefs.audio_quality = settings::preference_for(saved, pref::audio_quality, destination);
  prefs.codec = settings::preference_for(saved, pref::codec, destination);
  for (const SwitchKey& row : kSwitchKeys) {
    prefs.switches[static_cast<size_t>(row.which)] = settings::preference_for(saved, row.preference, destination);
  }
  return prefs;
}

Result<> SettingsPrefsStore::save(const std::optional<std::string>& destination, const SavedPref& pref, UnixMs now) {
  return settings::update(change_for(destination, pref, now));
}

Result<> SettingsPrefsStore::touch(std::string_view destination, UnixMs now) {
  return settings::update([destination = std::string(destination), now](settings::Settings& saved) {
    settings::touch_destination(saved, destination, now);
  });
}

}  // namespace tavrel::prefs
