#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/base/ms_stamp.hpp"
#include "common/settings/settings.hpp"

// A viewer preference exists twice: the person's value, and a destination's own, which wins where it is set.
// Each preference is one row below; lookups work on a loaded record, and setters are changes for update(), so
// that they run on the file as it is under the lock.
namespace tavrel::settings {

// The steps of the sound-quality choice, stored as their names.
enum class AudioQuality { Low = 1, Standard, High, Max };

std::string_view audio_quality_name(AudioQuality quality);

// `Given` is what a setter takes; void for a preference that nothing here sets.
template <class Stored, class Given = Stored>
struct Preference {
  std::optional<Stored> Settings::* person;
  std::optional<Stored> Destination::* own;
};

namespace pref {

inline constexpr Preference<uint32_t> max_fps{&Settings::max_fps, &Destination::max_fps};
inline constexpr Preference<bool> mute_unfocused{&Settings::mute_unfocused, &Destination::mute_unfocused};
inline constexpr Preference<bool> ten_bit{&Settings::ten_bit, &Destination::ten_bit};
inline constexpr Preference<bool> hdr{&Settings::hdr, &Destination::hdr};
inline constexpr Preference<bool> chroma_444{&Settings::chroma_444, &Destination::chroma_444};
inline constexpr Preference<bool> reduce_color{&Settings::reduce_color, &Destination::reduce_color};
inline constexpr Preference<bool> fps_in_title{&Settings::fps_in_title, &Destination::fps_in_title};
inline constexpr Preference<bool> swap_ctrl_meta{&Settings::swap_ctrl_meta, &Destination::swap_ctrl_meta};
inline constexpr Preference<bool> throttle_unfocused{&Settings::throttle_unfocused, &Destination::throttle_unfocused};
inline constexpr Preference<bool> full_resolution{&Settings::full_resolution, &Destination::full_resolution};
inline constexpr Preference<std::string, AudioQuality> audio_quality{&Settings::audio_quality,
                                                                     &Destination::audio_quality};
inline constexpr Preference<bool> audio_mono{&Settings::audio_mono, &Destination::audio_mono};
inline constexpr Preference<bool> start_fullscreen{&Settings::start_fullscreen, &Destination::start_fullscreen};
inline constexpr Preference<bool> pen_as_mouse{&Settings::pen_as_mouse, &Destination::pen_as_mouse};
inline constexpr Preference<bool> share_usb{&Settings::share_usb, &Destination::share_usb};
inline constexpr Preference<uint16_t> max_monitors{&Settings::max_monitors, &Destination::max_monitors};
inline constexpr Preference<std::string, void> codec{&Settings::codec, &Destination::codec};

}  // namespace pref

inline constexpr size_t kDestinationsKept = 100;

// The destination's own value, else the person's, else nothing.
template <class Stored, class Given>
std::optional<Stored> preference_for(const Settings& settings, const Preference<Stored, Given>& preference,
                                     std::string_view destination) {
  const auto entry = settings.destinations.find(destination);
  if (entry != settings.destinations.end() && entry->second.*preference.own) return entry->second.*preference.own;
  return settings.*preference.person;
}

// The entry for `destination`, new and empty when it was not there.
Destination& destination_entry(Settings& settings, std::string_view destination);

// Stamps the destination's use and keeps the kDestinationsKept most recently used.
void touch_destination(Settings& settings, std::string_view destination, UnixMs now_unix_ms);

// Drops the least recently used destinations beyond kDestinationsKept; of equal stamps, the lower key goes first.
void prune_destinations(Settings& settings);

// Without a destination, sets the person's value and nothing else. With one, sets its own value and stamps it.
template <class Stored, class Given>
  requires(!std::same_as<Given, void>)
void set_destination_pref(Settings& settings, const Preference<Stored, Given>& preference,
                          std::optional<std::string_view> destination, std::type_identity_t<Given> value,
                          UnixMs now_unix_ms) {
  Stored stored;
  if constexpr (std::same_as<Given, AudioQuality>) {
    stored = std::string(audio_quality_name(value));
  } else {
    stored = std::move(value);
  }
  if (!destination) {
    settings.*preference.person = std::move(stored);
    return;
  }
  destination_entry(settings, *destination).*preference.own = std::move(stored);
  touch_destination(settings, *destination, now_unix_ms);
}

}  // namespace tavrel::settings
