#include "viewer/menus/action.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <string>

#include "common/base/enum_table.hpp"
#include "common/base/panic.hpp"
#include "stream/prefs/viewer_prefs.hpp"

namespace tavrel::menus {
namespace {

// clang-format off
constexpr ActionRow kRows[] = {
    {Verb::CtrlAltDel, Kind::Entry, "Send Ctrl+Alt+Del", "Ctrl+Alt+End", "Send Ctrl+Alt+Del", ""},
    {Verb::TypeClipboard, Kind::Entry, "Type Clipboard", "", "Type Clipboard",
     "Types the text on this computer's clipboard into the host, one key at a time. For a password box that will not "
     "take a paste: the lock screen, the sign-in screen, a UAC prompt. One line, at most 256 characters."},
    {Verb::SwapCtrlWindows, Kind::Check, "Swap Ctrl and Windows Key", "", "Swap Ctrl and Windows Key",
     "Ctrl works as the Windows (Command) key on the remote desktop and the Windows key as Ctrl, for a host that "
     "expects a Mac keyboard. Applies to the next key you press; remembered for this destination."},
    {Verb::Disconnect, Kind::Entry, "Disconnect", "", "Disconnect", ""},
    {Verb::FullScreen, Kind::Entry, "Full Screen", "F11", "", ""},
    {Verb::LeaveFullScreen, Kind::Entry, "", "", "Leave Full Screen (F11)",
     "Or press F11. Ctrl+Alt+Shift+Q leaves full screen on every screen."},
    {Verb::StartFullScreen, Kind::Check, "Start Full Screen", "", "Start Full Screen",
     "Opens every session with each remote screen full screen on one of this computer's displays, as Ctrl+Alt+F "
     "does. Applies from the next session; remembered for this destination."},
    {Verb::Screens, Kind::Choice, "&Screens", "", "Screens",
     "How many of the host's screens to open. Applies on the next connect."},
    {Verb::NetworkStats, Kind::Check, "Network Stats", "Ctrl+Alt+N", "Network Stats (Ctrl+Alt+N)", ""},
    {Verb::FpsInTitle, Kind::Check, "Frame Rate in Title Bar", "", "", ""},
    {Verb::HelpOverlay, Kind::Check, "", "Ctrl+Alt+H", "", ""},
    {Verb::FrameRate, Kind::Choice, "&Frame Rate", "", "Frame Rate",
     "The most frames a second the host sends. Applies on the next connect."},
    {Verb::FullResolution, Kind::Check, "Full Resolution", "", "Full Resolution",
     "Keeps text and fine lines as drawn: the host sends every pixel this window can show, however slow the link, "
     "and compresses harder where the picture moves. Untick to let it send a smaller picture on a slow link instead, "
     "which is smoother in motion and softer everywhere. Applies immediately; remembered for this destination."},
    {Verb::TenBit, Kind::Check, "10-bit Colour (HEVC)", "", "10-bit Colour (HEVC)",
     "Smoother gradients, less banding. Needs an HEVC host that supports it; the host refuses harmlessly if not. "
     "Takes effect on the next connect, and is remembered for this destination."},
    {Verb::Hdr, Kind::Check, "HDR10 Colour (HEVC)", "", "HDR10 Colour (HEVC)",
     "Ask the host for an HDR10 picture. Unticked, this client asks only when Windows reports this display as HDR; "
     "ticked, it asks whenever the screen can show HDR10. Needs an HEVC host with an HDR display; the host sends the "
     "normal picture if it cannot. Takes effect on the next connect, and is remembered for this destination."},
    {Verb::Chroma444, Kind::Check, "4:4:4 Colour (HEVC)", "", "4:4:4 Colour (HEVC)",
     "Full-resolution colour: coloured text and thin coloured lines stay sharp. With HDR10 Colour ticked as well, "
     "the picture is HDR10 at 4:4:4. Asked for only when this computer can decode it, and sent only by a host that "
     "can encode it; costs the host about twice the encode work. Takes effect on the next connect, and is "
     "remembered for this destination."},
    {Verb::ReduceColour, Kind::Check, "Reduce Colour Detail", "", "Reduce Colour Detail",
     "Spends fewer bits on colour and none on sharpness: measured at 15% less bandwidth with no loss of text "
     "legibility. Not for colour-critical work. Takes effect on the next connect, and is remembered for this "
     "destination."},
    {Verb::SlowWhenUnfocused, Kind::Check, "Slow When Unfocused", "", "Slow When Unfocused",
     "Drops to 1 frame per second while this window is in the background, saving bandwidth and host CPU. Leave off "
     "if you watch this session while working elsewhere -- a dashboard or a build log will stop updating. Applies "
     "immediately; remembered for this destination."},
    {Verb::PenAsMouse, Kind::Check, "Pen as Mouse", "", "Pen as Mouse",
     "Sends your pen as a mouse: it points and clicks, with no pressure, tilt or eraser. For a program on the remote "
     "desktop that mishandles a pen. Applies the next time the pen is lifted; remembered for this destination."},
    {Verb::VolumeUp, Kind::Entry, "Volume Up", "Ctrl+Alt+Up", "", ""},
    {Verb::VolumeDown, Kind::Entry, "Volume Down", "Ctrl+Alt+Down", "", ""},
    {Verb::Mute, Kind::Check, "Mute", "Ctrl+Alt+M", "Mute", ""},
    {Verb::PlayWhenUnfocused, Kind::Check, "Play When Unfocused", "", "Play When Unfocused",
     "Keep hearing the remote machine while you work in another window. Remembered for this destination."},
    {Verb::AudioQuality, Kind::Choice, "&Quality", "", "Quality", ""},
    {Verb::Mono, Kind::Check, "Mono", "", "Mono",
     "The remote machine's sound as one channel. The same bitrate over one channel is clearer on a slow link. "
     "Applies now; remembered for this destination."},
    {Verb::TransferBar, Kind::Entry, "Transfer Bar", "Ctrl+Alt+B", "Transfer Bar", ""},
    {Verb::Upload, Kind::Entry, "Upload...", "Ctrl+Alt+U", "Upload...", ""},
    {Verb::ShowDownload, Kind::Entry, "Show Last Download", "Ctrl+Alt+J", "Show Last Download", ""},
    {Verb::MapDrive, Kind::Entry, "Map Drive...", "", "Map Drive...", ""},
    {Verb::ShareUsb, Kind::Check, "Share USB Devices", "", "Share USB Devices", ""},
    {Verb::ChooseUsbDevice, Kind::Entry, "", "", "", ""},
};

using enum Menu;
constexpr Slot kNative[] = {
    {Session, Verb::CtrlAltDel}, {Session, Verb::TypeClipboard}, {Session, {}}, {Session, Verb::SwapCtrlWindows},
    {Session, {}},
    {Session, Verb::Disconnect},
    {View, Verb::FullScreen}, {View, Verb::StartFullScreen}, {View, {}}, {View, Verb::Screens}, {View, {}},
    {View, Verb::NetworkStats}, {View, Verb::FpsInTitle}, {View, Verb::PenAsMouse},
    {Quality, Verb::FrameRate}, {Quality, {}}, {Quality, Verb::FullResolution}, {Quality, Verb::TenBit},
    {Quality, Verb::Hdr}, {Quality, Verb::Chroma444}, {Quality, Verb::ReduceColour}, {Quality, {}},
    {Quality, Verb::SlowWhenUnfocused},
    {Audio, Verb::VolumeUp}, {Audio, Verb::VolumeDown}, {Audio, Verb::Mute}, {Audio, {}},
    {Audio, Verb::PlayWhenUnfocused}, {Audio, {}}, {Audio, Verb::AudioQuality}, {Audio, Verb::Mono},
    {Devices, Verb::Upload}, {Devices, Verb::ShowDownload}, {Devices, Verb::TransferBar}, {Devices, {}},
    {Devices, {}, true}, {Devices, Verb::MapDrive},
};

constexpr Slot kFlyout[] = {
    {Session, Verb::CtrlAltDel}, {Session, Verb::TypeClipboard}, {Session, {}}, {Session, Verb::SwapCtrlWindows},
    {Session, {}},
    {Session, Verb::Disconnect},
    {View, Verb::LeaveFullScreen}, {View, Verb::StartFullScreen}, {View, {}}, {View, Verb::Screens}, {View, {}},
    {View, Verb::NetworkStats},
    {Quality, Verb::FrameRate}, {Quality, {}}, {Quality, Verb::FullResolution}, {Quality, Verb::TenBit},
    {Quality, Verb::Hdr}, {Quality, Verb::Chroma444}, {Quality, Verb::ReduceColour}, {Quality, {}},
    {Quality, Verb::SlowWhenUnfocused}, {Quality, {}}, {Quality, Verb::PenAsMouse},
    {Audio, Verb::PlayWhenUnfocused}, {Audio, {}}, {Audio, Verb::AudioQuality}, {Audio, Verb::Mono},
    {Devices, Verb::Upload}, {Devices, Verb::ShowDownload}, {Devices, Verb::TransferBar}, {Devices, {}},
    {Devices, {}, true}, {Devices, Verb::MapDrive},
};
// clang-format on

constexpr uint32_t kFrameRates[] = {30, 60};
constexpr uint32_t kScreenCounts[] = {1, 2, 3, 4};
constexpr uint32_t kAudioQualities[] = {0, 1, 2, 3};
static_assert(std::size(kAudioQualities) == prefs::kAudioQualityCount, "the menu offers every quality of the sound");
constexpr CheckedTable<prefs::kAudioQualityCount> kAudioLabels({"Low (48 kbps)", "Standard (96 kbps)",
                                                                "High (128 kbps)", "Max (192 kbps)"});
constexpr CheckedTable<prefs::kAudioQualityCount, uint32_t> kAudioKbps({48, 96, 128, 192});

}  // namespace

const ActionRow& row(Verb verb) {
  const auto found = std::ranges::find(kRows, verb, &ActionRow::verb);
  if (found == std::end(kRows)) panic("an action without its row");
  return *found;
}

std::string_view native_title(Menu menu) {
  constexpr EnumTable<Menu> kTitles({"&Session", "&View", "&Quality", "&Audio", "&Devices"});
  return kTitles[menu];
}

std::string_view flyout_title(Menu menu) {
  constexpr EnumTable<Menu> kTitles({"Session", "View", "Quality", "Audio", "Devices"});
  return kTitles[menu];
}

std::span<const Slot> native_layout() { return kNative; }
std::span<const Slot> flyout_layout() { return kFlyout; }

std::span<const uint32_t> choice_values(Verb verb) {
  switch (verb) {
    case Verb::FrameRate:
      return kFrameRates;
    case Verb::Screens:
      return kScreenCounts;
    case Verb::AudioQuality:
      return kAudioQualities;
    default:
      return {};
  }
}

std::string native_choice_label(Verb verb, uint32_t value) {
  switch (verb) {
    case Verb::FrameRate:
      return value == 30 ? "30 fps (default)" : std::format("{} fps", value);
    case Verb::Screens:
      return value == 1 ? "1 Screen (default)" : std::format("{} Screens", value);
    default:
      return flyout_choice_label(verb, value);
  }
}

std::string flyout_choice_label(Verb verb, uint32_t value) {
  if (verb == Verb::AudioQuality) {
    return std::string(kAudioLabels.at(std::min<size_t>(value, prefs::kAudioQualityCount - 1)));
  }
  return std::to_string(value);
}

std::string native_label(const ActionRow& row) {
  if (row.shortcut.empty()) return std::string(row.native_label);
  return std::format("{}\t{}", row.native_label, row.shortcut);
}

std::optional<Action> action_for_shortcut(const input::ShortcutPress& press) {
  const auto make = [](Verb verb) { return Action{.verb = verb, .value = 0, .front = Front::Shortcut}; };
  switch (press.shortcut) {
    case input::Shortcut::StatisticsOverlay:
      return make(Verb::NetworkStats);
    case input::Shortcut::HelpOverlay:
      return make(Verb::HelpOverlay);
    case input::Shortcut::Volume:
      return make(press.step >= 0 ? Verb::VolumeUp : Verb::VolumeDown);
    case input::Shortcut::Mute:
      return make(Verb::Mute);
    case input::Shortcut::Upload:
      return make(Verb::Upload);
    case input::Shortcut::TransferBar:
      return make(Verb::TransferBar);
    case input::Shortcut::LastDownload:
      return make(Verb::ShowDownload);
    default:
      return std::nullopt;
  }
}

uint32_t audio_kbps(uint8_t index) { return kAudioKbps.at(std::min<size_t>(index, prefs::kAudioQualityCount - 1)); }

}  // namespace tavrel::menus
