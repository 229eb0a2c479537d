#include "viewer/menus/action_runner.hpp"

#include <algorithm>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "redirect/clipboard/typing_check.hpp"

namespace tavrel::menus {
namespace {

constexpr log::Target kLog{"vesk_client"};

using prefs::Switch;
using prefs::TriState;

// The keys a swap could leave held on the host: both Ctrl keys and both Windows keys.
constexpr uint32_t kSwapReleases[] = {0x1D, 0xE01D, 0xE05B, 0xE05C};

std::string_view prefix(Front front) { return front == Front::Flyout ? "fly-out menu: " : "menu: "; }

}  // namespace

WindowStep ActionRunner::run(const Action& action) {
  owner_.check();
  switch (action.verb) {
    case Verb::Disconnect:
      kLog.info(action.front == Front::Flyout ? "fly-out menu: disconnect; ending the session as the close button does"
                                              : "menu: disconnect; ending the session as the close button does");
      return WindowStep::Quit;
    case Verb::FullScreen:
      return WindowStep::ToggleFullscreen;
    case Verb::LeaveFullScreen:
      kLog.info("fly-out menu: leaving fullscreen");
      return WindowStep::LeaveFullscreen;
    case Verb::CtrlAltDel:
      send_ctrl_alt_del(action.front);
      return WindowStep::None;
    case Verb::TypeClipboard:
      type_clipboard(action.front);
      return WindowStep::None;
    case Verb::TransferBar:
      if (ports_.transfer_bar) ports_.transfer_bar();
      return WindowStep::None;
    case Verb::Upload:
      if (ports_.upload) ports_.upload();
      return WindowStep::None;
    case Verb::ShowDownload:
      if (ports_.show_download) ports_.show_download();
      return WindowStep::None;
    case Verb::NetworkStats:
      stats_overlay_on_ = action.front == Front::Shortcut ? !stats_overlay_on_ : action.value != 0;
      if (action.front == Front::Shortcut) kLog.info("ctrl+alt+n: statistics overlay", {{"on", stats_overlay_on_}});
      return WindowStep::None;
    case Verb::HelpOverlay:
      help_overlay_on_ = !help_overlay_on_;
      return WindowStep::None;
    default:
      break;
  }
  if (!run_sound(action)) run_preference(action);
  return WindowStep::None;
}

bool ActionRunner::run_sound(const Action& action) {
  const bool on = action.value != 0;
  switch (action.verb) {
    case Verb::VolumeUp:
      step_volume(10);
      return true;
    case Verb::VolumeDown:
      step_volume(-10);
      return true;
    case Verb::Mute:
      toggle_mute();
      return true;
    case Verb::PlayWhenUnfocused:
      choose_play_unfocused(on, action.front);
      return true;
    case Verb::AudioQuality:
      choose_audio_quality(static_cast<uint8_t>(std::min<uint32_t>(action.value, 3)));
      return true;
    case Verb::Mono: {
      set_switch(Switch::AudioMono, on);
      const bool queued = send_audio_format();
      kLog.info("menu: audio mono; applies now, remembered for this destination", {{"mono", on}, {"queued", queued}});
      return true;
    }
    default:
      return false;
  }
}

void ActionRunner::run_preference(const Action& action) {
  const bool on = action.value != 0;
  switch (action.verb) {
    case Verb::SwapCtrlWindows:
      swap_ctrl_meta(on);
      break;
    case Verb::StartFullScreen:
      set_switch(Switch::StartFullscreen, on);
      kLog.info("menu: start full screen; applies from the next session, remembered for this destination",
                {{"start_fullscreen", on}});
      break;
    case Verb::Screens:
      choose_screens(action);
      break;
    case Verb::FpsInTitle:
      set_switch(Switch::FpsInTitle, on);
      kLog.info("menu: frame rate in the title bar; it applies within a second", {{"on", on}});
      break;
    case Verb::FrameRate:
      choose_frame_rate(action);
      break;
    case Verb::FullResolution: {
      set_switch(Switch::FullResolution, on);
      const bool queued = send(sinks::FullResolutionCommand{on});
      kLog.info(
          "menu: full resolution; on, the host sends every pixel this window can show, and off, it may send a "
          "smaller picture on a slow link",
          {{"full_resolution", on}, {"queued", queued}});
      break;
    }
    case Verb::TenBit:
      choose_colour(Switch::TenBit, on);
      break;
    case Verb::Hdr:
      choose_colour(Switch::Hdr, on);
      break;
    case Verb::Chroma444:
      choose_colour(Switch::Chroma444, on);
      break;
    case Verb::ReduceColour:
      choose_colour(Switch::ReduceColor, on);
      break;
    case Verb::SlowWhenUnfocused:
      choose_slow_unfocused(on);
      break;
    case Verb::PenAsMouse:
      set_switch(Switch::PenAsMouse, on);
      kLog.info(
          "menu: pen as mouse set, and remembered for this destination; it applies the next time the pen is lifted",
          {{"pen_as_mouse", on}});
      break;
    case Verb::ShareUsb:
      set_switch(Switch::ShareUsb, on);
      kLog.info("menu: Share USB Devices set, and remembered for this desktop", {{"share_usb", on}});
      break;
    case Verb::MapDrive:
      kLog.info("drive mapping: not implemented yet - this menu entry is a placeholder scaffold");
      break;
    default:
      break;
  }
}

// The host types what the window sends; the check here keeps out what would submit or leave a field half way.
void ActionRunner::type_clipboard(Front front) {
  const std::string_view from = front == Front::Flyout ? "fly-out menu" : "menu";
  const auto text = ports_.clipboard_text ? ports_.clipboard_text() : std::nullopt;
  if (!text) {
    kLog.warn("typing: the clipboard has no text to type", {{"from", from}});
    return;
  }
  const auto line = clipboard::check_typable(*text);
  if (!line) {
    kLog.warn("typing: not typing the clipboard", {{"from", from}, {"why", line.error().text()}});
    return;
  }
  const size_t chars = count_characters(*line);
  const bool queued = send(sinks::TypeTextCommand{std::string(*line)});
  kLog.info("typing: asked the host to type the clipboard", {{"from", from}, {"chars", chars}, {"queued", queued}});
}

void ActionRunner::set_switch(Switch which, bool on) { prefs_.set(which, on, store_, ports_.now_unix_ms()); }

// The host first lets go of every key the swap renames, so that none stays held under its old name.
void ActionRunner::swap_ctrl_meta(bool on) {
  for (const uint32_t code : kSwapReleases) {
    if (ports_.input) ports_.input(wire::Key{.code = code, .down = false});
  }
  set_switch(Switch::SwapCtrlMeta, on);
  kLog.info("keyboard: Ctrl and Command (or the Windows key) swap set, and remembered for this destination",
            {{"swap_ctrl_meta", on}});
}

void ActionRunner::choose_frame_rate(const Action& action) {
  if (auto refused = prefs_.set_max_fps(action.value, store_, ports_.now_unix_ms())) {
    kLog.warn(std::string(prefix(action.front)) + "refused that frame rate", {{"error", *refused}});
    return;
  }
  kLog.info(std::string(prefix(action.front)) + "frame-rate cap set and saved; it applies on the next connect",
            {{"fps", action.value}});
}

void ActionRunner::choose_screens(const Action& action) {
  if (auto refused = prefs_.set_max_monitors(action.value, store_, ports_.now_unix_ms())) {
    kLog.warn(action.front == Front::Flyout ? "refused that screen count" : "menu: refused that screen count",
              {{"error", *refused}});
    return;
  }
  kLog.info(action.front == Front::Flyout ? "screen count saved; it applies from the next connect"
                                          : "menu: screen count set and saved; it applies on the next connect",
            {{"max_monitors", action.value}});
}

void ActionRunner::choose_audio_quality(uint8_t index) {
  prefs_.set_audio_quality(index, store_, ports_.now_unix_ms());
  const bool queued = send_audio_format();
  kLog.info("menu: audio quality; applies now, remembered for this destination",
            {{"quality", prefs::audio_quality_name(index)}, {"kbps", audio_kbps(index)}, {"queued", queued}});
}

void ActionRunner::choose_play_unfocused(bool play, Front front) {
  set_switch(Switch::MuteUnfocused, !play);
  if (play) end_unfocused_muting();
  kLog.info(front == Front::Flyout ? "audio: unfocused playback set from the fly-out, and remembered"
                                   : "audio: unfocused playback set from the menu, and remembered",
            {{"play_when_unfocused", play}});
}

void ActionRunner::choose_slow_unfocused(bool slow) {
  set_switch(Switch::ThrottleUnfocused, slow);
  slow_down(slow && !focus_applied_);
  kLog.info("unfocused frame-rate preference saved", {{"throttle_unfocused", slow}});
}

void ActionRunner::slow_down(bool slow) {
  frame_cap_ = slow ? std::optional<uint32_t>(1) : std::nullopt;
  send(sinks::FrameRateCapCommand{frame_cap_});
}

void ActionRunner::choose_colour(Switch which, bool on) {
  set_switch(which, on);
  switch (which) {
    case Switch::TenBit:
      kLog.info("10-bit preference saved; it applies from the next connect", {{"ten_bit", on}});
      break;
    case Switch::Hdr:
      kLog.info("HDR preference saved; it applies from the next connect", {{"hdr", on}});
      break;
    case Switch::Chroma444:
      kLog.info("4:4:4 preference saved; it applies from the next connect", {{"chroma_444", on}});
      break;
    default:
      kLog.info("colour preference saved; it applies from the next connect", {{"reduce_color", on}});
      break;
  }
}

void ActionRunner::send_ctrl_alt_del(Front front) {
  kLog.info(front == Front::Flyout ? "fly-out menu: sending Ctrl+Alt+Del to the host"
                                   : "menu: sending Ctrl+Alt+Del to the host");
  if (ports_.input) ports_.input(wire::CtrlAltDel{});
}

bool ActionRunner::send_audio_format() {
  owner_.check();
  const uint8_t index = static_cast<uint8_t>(chosen(Verb::AudioQuality, prefs_));
  const uint8_t channels = prefs_.get(Switch::AudioMono) == TriState::On ? 1 : 2;
  return send(sinks::AudioFormatCommand{.max_kbps = audio_kbps(index), .channels = channels});
}

void ActionRunner::toggle_mute() {
  owner_.check();
  const auto level = volume();
  if (!level) return;
  if (level->muted()) {
    level->set_muted(false);
    kLog.info("audio: unmuted", {{"volume", level->percent()}});
    return;
  }
  level->set_muted(true);
  kLog.info("audio: muted");
}

// A step starts from what plays now: a muted sound is silence, so it rises from 0, and the focus muting is
// forgotten rather than given back.
void ActionRunner::step_volume(int32_t step) {
  owner_.check();
  const auto level = volume();
  if (!level) return;
  if (level->muted()) {
    level->set_percent(0);
    level->set_muted(false);
  }
  muted_for_focus_ = false;
  const uint32_t next = level->step(step);
  kLog.info("audio: volume changed", {{"volume", next}});
}

void ActionRunner::end_unfocused_muting() {
  owner_.check();
  send(sinks::AudioOnCommand{true});
  if (!muted_for_focus_) return;
  muted_for_focus_ = false;
  if (const auto level = volume()) {
    level->set_percent(volume_before_focus_mute_);
    kLog.info("audio: unfocused muting no longer applies, sound restored", {{"volume", volume_before_focus_mute_}});
  }
}

// The host slows down and keeps quiet while no viewer window has the keyboard, and the sound here goes quiet too
// unless the person chose to keep it playing.
void ActionRunner::apply_focus(bool focused) {
  owner_.check();
  if (focused == focus_applied_) return;
  focus_applied_ = focused;
  slow_down(!focused && prefs_.get(Switch::ThrottleUnfocused) == TriState::On);
  if (prefs_.get(Switch::MuteUnfocused) == TriState::Off) {
    if (muted_for_focus_) end_unfocused_muting();
    return;
  }
  send(sinks::AudioOnCommand{focused});
  const auto level = volume();
  if (!level) return;
  if (focused) {
    if (std::exchange(muted_for_focus_, false)) {
      level->set_percent(volume_before_focus_mute_);
      kLog.info("audio: window focused, sound restored", {{"volume", volume_before_focus_mute_}});
    }
  } else if (!muted_for_focus_ && level->percent() != 0) {
    volume_before_focus_mute_ = level->percent();
    muted_for_focus_ = true;
    level->set_percent(0);
    kLog.info("audio: window not focused, muting (--mute-unfocused false to keep it playing)");
  }
}

}  // namespace tavrel::menus
