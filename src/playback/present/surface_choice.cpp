#include "playback/present/surface_choice.hpp"

#include <cmath>
#include <format>

#include "common/base/enum_table.hpp"
#include "common/base/text.hpp"

namespace tavrel::present {

std::string describe(const SurfaceChoice& choice) {
  return std::format("SurfaceChoice {{ format: {}, color_space: {}, encoding: {} }}", format_name(choice.format),
                     choice.color_space == ColourSpace::Srgb ? "Srgb" : "Bt2100Pq", describe(choice.encoding));
}

DisplayHdr display_hdr(const DisplayDescription& display) {
  if (display.hdr_colour_space) return *display.hdr_colour_space ? DisplayHdr::Hdr : DisplayHdr::Sdr;
  if (display.peak_nits && display.sdr_white_nits) {
    const float peak = *display.peak_nits;
    const float white = *display.sdr_white_nits;
    if (std::isnan(peak) || std::isnan(white) || peak <= 1.5f * white) return DisplayHdr::Sdr;
    return DisplayHdr::Hdr;
  }
  return DisplayHdr::Unknown;
}

std::string_view display_hdr_name(DisplayHdr hdr) {
  constexpr EnumTable<DisplayHdr> names({"Hdr", "Sdr", "Unknown"});
  return names[hdr];
}

float sdr_white_level(const DisplayDescription& display) {
  constexpr float kReferenceWhite = 203;
  if (display.sdr_white_nits && *display.sdr_white_nits > 20 && *display.sdr_white_nits < 1000) {
    return *display.sdr_white_nits;
  }
  return kReferenceWhite;
}

HdrChoice effective_hdr_choice(prefs::TriState preference, std::optional<bool> env_override) {
  switch (preference) {
    case prefs::TriState::On:
      return HdrChoice::On;
    case prefs::TriState::Off:
      return HdrChoice::Automatic;  // turning it off in the menu gives the display its say back
    case prefs::TriState::Unset:
      break;
  }
  if (!env_override) return HdrChoice::Automatic;
  return *env_override ? HdrChoice::On : HdrChoice::Off;
}

bool asks_for_hdr10(bool pq_capable, HdrChoice choice, DisplayHdr display) {
  return pq_capable && (choice == HdrChoice::On || (choice == HdrChoice::Automatic && display == DisplayHdr::Hdr));
}

bool surface_ten_bit_wanted(const std::optional<std::string>& setting) { return setting != "0"; }

SurfaceFormat choose_sdr_format(std::span<const SurfaceFormat> offered, bool ten_bit_wanted) {
  if (ten_bit_wanted && std::ranges::find(offered, SurfaceFormat::Rgb10a2Unorm) != offered.end()) {
    return SurfaceFormat::Rgb10a2Unorm;
  }
  if (const auto srgb = std::ranges::find_if(offered, is_srgb); srgb != offered.end()) return *srgb;
  return offered.front();
}

std::optional<video::StreamColour> unpack_colour(const std::array<uint8_t, 4>& packed) {
  if (packed[0] == 2) return std::nullopt;
  return video::StreamColour{
      .primaries = packed[1], .transfer = packed[2], .matrix = packed[3], .full_range = packed[0] == 1};
}

bool SurfaceMatcher::due(Instant now, const std::optional<video::StreamColour>& colour) const {
  const bool recheck = current_.encoding.is_pq() && (!last_check_ || now - *last_check_ >= kRecheck);
  return recheck || colour != stream_colour_;
}

std::optional<SurfaceChoice> SurfaceMatcher::target(const std::optional<video::StreamColour>& colour, HdrChoice choice,
                                                    const DisplayDescription& display) const {
  const DisplayHdr hdr = display_hdr(display);
  const bool wants_pq = colour && colour->hdr10() && pq_capable_ &&
                        (choice == HdrChoice::On || (choice == HdrChoice::Automatic && hdr != DisplayHdr::Sdr));
  if (wants_pq) {
    const float white = sdr_white_level(display);
    // A white level that wanders by less than 2 nits is not worth a new swap chain.
    if (current_.encoding.is_pq() && current_.format == SurfaceFormat::Rgb10a2Unorm &&
        std::abs(current_.encoding.sdr_white_nits - white) < 2) {
      return std::nullopt;
    }
    return SurfaceChoice::pq(white);
  }
  const SurfaceChoice sdr = SurfaceChoice::sdr(sdr_format_);
  if (current_ == sdr) return std::nullopt;
  return sdr;
}

}  // namespace tavrel::present
