#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/base/thread_owner.hpp"
#include "stream/prefs/viewer_prefs.hpp"
#include "stream/sinks/session_command.hpp"
#include "stream/sound/playback_volume.hpp"
#include "stream/wire/input_event.hpp"
#include "viewer/menus/action.hpp"
#include "viewer/menus/menu_marks.hpp"

namespace tavrel::menus {

using sound::PlaybackVolume;
inline constexpr uint32_t kMaxVolume = PlaybackVolume::kMax;

// How the actions reach the running session. Each may find no session: a command or a key is then dropped (the
// command answers false) and there is no volume.
struct SessionPorts {
  std::function<bool(sinks::SessionCommand)> command;
  std::function<void(const wire::InputEvent&)> input;
  std::function<sound::VolumeHandle()> volume;
  std::function<UnixMs()> now_unix_ms;
  std::function<std::optional<std::string>()> clipboard_text;  // this computer's clipboard, read when asked
  std::function<void()> transfer_bar;                          // asks the desktop to show its transfer bar
  std::function<void()> upload;                                // lets the person pick files for the desktop
  std::function<void()> show_download;                         // shows the last received file in its folder
};

// What the window itself must do after an action.
enum class WindowStep : uint8_t { None, Quit, ToggleFullscreen, LeaveFullscreen };

// Carries out the actions of the menus and shortcuts: preferences are set at once and saved for the destination,
// what the host must know goes to the session now, and the sound is muted, stepped and given back. It also keeps
// the muting that follows the focus, which shares the volume with Mute. Owned by the session window, on the main
// thread.
class ActionRunner {
 public:
  ActionRunner(prefs::ViewerPrefs& prefs, prefs::PrefsStore& store, SessionPorts ports)
      : prefs_(prefs), store_(store), ports_(std::move(ports)) {}

  WindowStep run(const Action& action);

  // A change of whether any viewer window has the keyboard.
  void apply_focus(bool focused);

  bool stats_overlay_on() const {
    owner_.check();
    return stats_overlay_on_;
  }
  bool help_overlay_on() const {
    owner_.check();
    return help_overlay_on_;
  }
  // The window's Mute lives in the session's volume, so that it carries over a re-connect.
  bool muted() const {
    owner_.check();

    const auto level = volume();
    return level && level->muted();
  }
  WindowFacts facts(std::optional<bool> hdr_env) const {
    owner_.check();

    return {stats_overlay_on_, help_overlay_on_, muted(), hdr_env};
  }

  // The frame rate this window has asked the host to keep to for now: 1 while it is slowed for want of the
  // keyboard, none otherwise.
  std::optional<uint32_t> frame_cap() const {
    owner_.check();
    return frame_cap_;
  }

  sound::VolumeHandle volume_handle() const {
    owner_.check();
    return volume();
  }

  void toggle_mute();
  void step_volume(int32_t step);
  void end_unfocused_muting();
  bool send_audio_format();

 private:
  bool run_sound(const Action& action);
  void run_preference(const Action& action);
  void set_switch(prefs::Switch which, bool on);
  void swap_ctrl_meta(bool on);
  void choose_frame_rate(const Action& action);
  void choose_screens(const Action& action);
  void choose_audio_quality(uint8_t index);
  void choose_play_unfocused(bool play, Front front);
  void choose_slow_unfocused(bool slow);
  void slow_down(bool slow);
  void choose_colour(prefs::Switch which, bool on);
  void send_ctrl_alt_del(Front front);
  void type_clipboard(Front front);
  bool send(sinks::SessionCommand command) const { return ports_.command && ports_.command(std::move(command)); }
  sound::VolumeHandle volume() const { return ports_.volume ? ports_.volume() : nullptr; }

  prefs::ViewerPrefs& prefs_;
  prefs::PrefsStore& store_;
  SessionPorts ports_;

  bool stats_overlay_on_ = false;
  bool help_overlay_on_ = false;
  bool muted_for_focus_ = false;
  uint32_t volume_before_focus_mute_ = 100;
  bool focus_applied_ = false;
  std::optional<uint32_t> frame_cap_;
  ThreadOwner owner_{"ActionRunner"};
};

}  // namespace tavrel::menus
