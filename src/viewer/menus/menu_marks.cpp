#include "viewer/menus/menu_marks.hpp"

namespace tavrel::menus {
namespace {

using prefs::Switch;
using prefs::TriState;

bool on(const prefs::ViewerPrefs& prefs, Switch which) { return prefs.get(which) == TriState::On; }

}  // namespace

bool ticked(Verb verb, const prefs::ViewerPrefs& prefs, const WindowFacts& facts) {
  switch (verb) {
    case Verb::SwapCtrlWindows:
      return on(prefs, Switch::SwapCtrlMeta);
    case Verb::StartFullScreen:
      return on(prefs, Switch::StartFullscreen);
    case Verb::NetworkStats:
      return facts.stats_overlay_on;
    case Verb::HelpOverlay:
      return facts.help_overlay_on;
    case Verb::FpsInTitle:
      return on(prefs, Switch::FpsInTitle);
    case Verb::FullResolution:
      return prefs.get(Switch::FullResolution) != TriState::Off;
    case Verb::TenBit:
      return on(prefs, Switch::TenBit);
    case Verb::Hdr: {
      const TriState hdr = prefs.get(Switch::Hdr);
      return hdr == TriState::Unset ? facts.hdr_env.value_or(false) : hdr == TriState::On;
    }
    case Verb::Chroma444:
      return prefs.chroma_444_wanted();
    case Verb::ReduceColour:
      return on(prefs, Switch::ReduceColor);
    case Verb::SlowWhenUnfocused:
      return on(prefs, Switch::ThrottleUnfocused);
    case Verb::PenAsMouse:
      return on(prefs, Switch::PenAsMouse);
    case Verb::Mute:
      return facts.muted;
    case Verb::PlayWhenUnfocused:
      return prefs.get(Switch::MuteUnfocused) == TriState::Off;
    case Verb::Mono:
      return on(prefs, Switch::AudioMono);
    case Verb::ShareUsb:
      return prefs.get(Switch::ShareUsb) != TriState::Off;
    default:
      return false;
  }
}

uint32_t chosen(Verb verb, const prefs::ViewerPrefs& prefs) {
  switch (verb) {
    case Verb::FrameRate:
      return prefs.effective_max_fps();
    case Verb::Screens:
      return prefs.effective_max_monitors();
    case Verb::AudioQuality: {
      const uint32_t stored = prefs.audio_quality();
      return stored >= 1 && stored <= 4 ? stored - 1 : 2;
    }
    default:
      return 0;
  }
}

}  // namespace tavrel::menus
