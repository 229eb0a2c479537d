#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/base/enum_table.hpp"
#include "common/base/error.hpp"
#include "common/base/ms_stamp.hpp"
#include "common/base/shared.hpp"
#include "common/env/settings.hpp"
#include "stream/prefs/codec_choice.hpp"

// The viewer's preferences: set at start-up from options and the environment, filled at session start from what
// the person saved for the destination, changed live from the menus and saved again. Any thread reads them; each
// value is read and written whole, and nothing orders one against another.
namespace tavrel::prefs {

enum class PresentMode : uint32_t { Vsync, Immediate };

enum class Switch : uint8_t {
  TenBit,
  Hdr,
  Chroma444,
  ReduceColor,
  FpsInTitle,
  SwapCtrlMeta,
  ThrottleUnfocused,
  FullResolution,
  AudioMono,
  StartFullscreen,
  MuteUnfocused,
  PenAsMouse,
  ShareUsb,
  Last = ShareUsb,
};
inline constexpr size_t kSwitchCount = kEnumCount<Switch>;

// How a switch is held: 0 unset, 1 on, 2 off.
enum class TriState : uint32_t { Unset, On, Off };
constexpr TriState tri_state(bool on) { return on ? TriState::On : TriState::Off; }

inline constexpr uint32_t kMaxFps = 240;
inline constexpr uint32_t kUnsetFps = 30;  // what readers use while no cap is set
inline constexpr uint32_t kMaxMonitors = 4;

// The audio quality as an index: 0 low, 1 standard, 2 high, 3 max. Every table of the qualities has a row for each.
inline constexpr size_t kAudioQualityCount = 4;
std::optional<uint8_t> audio_quality_from_name(std::string_view text);
std::string_view audio_quality_name(uint8_t index);

std::string fps_range_text(uint32_t fps);            // "--max-fps 0 is out of range (1..=240)"
std::string monitors_range_text(uint32_t monitors);  // "--max-monitors 5 is out of range (1..=4)"

// One preference as the settings file keeps it, under its key: a switch, a number, or the audio quality's name.
struct SavedPref {
  std::string_view key;
  std::variant<bool, uint32_t, std::string> value;
};

// What the person saved, as seen for one destination: its own value, else the person's own.
struct SavedPrefs {
  enum class Origin { None, Destination, Person };

  std::optional<uint32_t> max_fps;
  std::optional<uint32_t> max_monitors;
  Origin max_monitors_origin = Origin::None;
  std::optional<std::string> audio_quality;
  std::optional<std::string> codec;
  std::array<std::optional<bool>, kSwitchCount> switches;
};

// Where preferences are saved: the person's settings file, whose lock also keeps out the desktop program's writes.
class PrefsStore {
 public:
  virtual ~PrefsStore() = default;

  virtual SavedPrefs saved_for(std::string_view destination) = 0;
  // The destination's own value, with its last use stamped; without a destination, the person's own value.
  virtual Result<> save(const std::optional<std::string>& destination, const SavedPref& pref, UnixMs now) = 0;
  virtual Result<> touch(std::string_view destination, UnixMs now) = 0;
};

// What this computer can decode, among the codecs that could serve a request for this one.
using CodecCandidates = std::function<std::vector<CodecSupport>(VideoCodec)>;

// What the settings say of the two choices whose mark any value pins, even a blank one or "off".
struct MarkSettings {
  bool hdr_set = false;         // TAVREL_HDR
  bool chroma_444_set = false;  // TAVREL_CLIENT_444
  bool chroma_444_on = false;   // TAVREL_CLIENT_444 as a switch, where the person has not chosen

  static MarkSettings of(const env::Settings& settings);
};

class ViewerPrefs {
 public:
  explicit ViewerPrefs(MarkSettings marks) : marks_(marks) {}
  // With no settings at all.
  ViewerPrefs() : ViewerPrefs(MarkSettings{}) {}

  // Start-up, on the main thread before any other exists. The two numbers give their refusal text.
  std::optional<std::string> set_max_fps_flag(uint32_t fps);
  std::optional<std::string> set_max_monitors_flag(uint32_t monitors);
  void set_flag(Switch which, bool on);
  void set_flag(PresentMode mode) { present_mode_ = static_cast<uint32_t>(mode); }
  void set_audio_quality_flag(uint8_t index) { audio_quality_ = index + 1u; }
  void note_fps_flag();  // a cap set by now is never replaced by a saved one

  // Session start: fills what no option or variable set from what was saved for the destination.
  void apply_saved(std::string_view destination, PrefsStore& store, CodecChoice& codecs,
                   const CodecCandidates& candidates, UnixMs now);

  // The menus: the value applies at once and is saved; a failed save is only logged.
  void set(Switch which, bool on, PrefsStore& store, UnixMs now);
  void set_audio_quality(uint8_t index, PrefsStore& store, UnixMs now);
  std::optional<std::string> set_max_fps(uint32_t fps, PrefsStore& store, UnixMs now);
  std::optional<std::string> set_max_monitors(uint32_t monitors, PrefsStore& store, UnixMs now);

  // As held: 0 unset.
  uint32_t max_fps() const { return max_fps_; }
  uint32_t max_monitors() const { return max_monitors_; }
  uint32_t audio_quality() const { return audio_quality_; }  // the index plus one
  TriState get(Switch which) const { return static_cast<TriState>(switches_[index(which)].load()); }
  PresentMode present_mode() const { return static_cast<PresentMode>(present_mode_.load()); }

  // As every reader takes them: unset counts as the default.
  uint32_t effective_max_fps() const;
  uint32_t effective_max_monitors() const;
  bool is_on(Switch which) const;  // HDR's unset state follows the display: readers decide
  bool chroma_444_wanted() const;

  std::optional<std::string> destination() const { return destination_.get(); }

 private:
  // A flag-or-environment marker, fixed once, the first time it is needed: whether an option or a variable had
  // given the preference a value by then. 0 not fixed yet, 1 clear, 2 set; the first to fix it wins.
  using Marker = std::atomic<uint8_t>;

  static size_t index(Switch which) { return static_cast<size_t>(which); }
  static bool fix(Marker& marker, bool holds);
  bool switch_marked(Switch which);

  bool record_destination(std::string_view destination);
  void apply_saved_codec(std::string_view destination, const SavedPrefs& saved, CodecChoice& codecs,
                         const CodecCandidates& candidates);
  void log_screen_count(std::string_view destination, const SavedPrefs& saved);
  void save(const SavedPref& pref, std::string_view warning, PrefsStore& store, UnixMs now);

  const MarkSettings marks_;
  std::atomic<uint32_t> max_fps_{0};
  std::atomic<uint32_t> max_monitors_{0};
  std::atomic<uint32_t> audio_quality_{0};
  std::atomic<uint32_t> present_mode_{0};
  std::array<std::atomic<uint32_t>, kSwitchCount> switches_{};

  Marker fps_marker_{0};
  Marker monitors_marker_{0};
  Marker audio_quality_marker_{0};
  std::array<Marker, kSwitchCount> switch_markers_{};

  Shared<std::optional<std::string>> destination_;
};

}  // namespace tavrel::prefs
